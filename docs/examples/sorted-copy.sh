# sorted-copy.sh IN OUT KEYPOS KEYLEN [ORDER]: tabrix, except that
# an input already in order is copied to OUT as tabrix writes lines
# (up to a Ctrl-Z, each line ending in CR LF), with status 0. The copy
# is proved: tabrix must find it in order and the input must still
# give its lines, else "changed while sorting" and status 255. On a
# failure an OUT that the run made or wrote is removed, but not one
# that tabrix refused to open (another run may be writing it).
made=true
if [ -e "$2" ]; then made=false; fi
log=$(tabrix "$@") && status=0 || status=$?
printf '%s\n' "$log"
last() { printf '%s\n' "$1" | tr -d '\r' | tail -n 1; }
case $(last "$log") in
  "  O/F=>$2 can't open " | "  no good eql name") made=false ;;
esac
lines() {
  LC_ALL=C awk 'z = index($0, "\032") { $0 = substr($0, 1, z - 1) }
    { gsub(/\r/, "") } z && $0 == "" { exit }
    { printf "%s\r\n", $0 } z { exit }' "$1"
}
if [ "$status" -eq 255 ] && [ "$(last "$log")" = "  $1 already sorted " ]; then
  made=true scratch=$2.$$
  while [ -e "$scratch" ]; do scratch=$scratch.x; done
  check=$(lines "$1" > "$2" && tabrix "$2" "$scratch" "$3" "$4" ${5+"$5"})
  rm -f "$scratch"
  if [ "$(last "$check")" = "  $2 already sorted " ] &&
    lines "$1" | cmp -s - "$2"; then
    status=0
  else
    printf '  I/F=>%s changed while sorting \n' "$1"
  fi
fi
if [ "$status" -ne 0 ] && $made; then rm -f "$2"; fi
exit "$status"
