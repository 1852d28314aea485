# sorted-copy.sh IN OUT KEYPOS KEYLEN [ORDER]: tabrix, except that
# an input already in order is copied to OUT as tabrix writes lines
# (up to a Ctrl-Z, each line ending in CR LF), with status 0.
log=$(tabrix "$@") && status=0 || status=$?
printf '%s\n' "$log"
last=$(printf '%s\n' "$log" | tr -d '\r' | tail -n 1)
if [ "$status" -eq 255 ] && [ "$last" = "  $1 already sorted " ]; then
  LC_ALL=C awk 'z = index($0, "\032") { $0 = substr($0, 1, z - 1) }
    { gsub(/\r/, "") } z && $0 == "" { exit }
    { printf "%s\r\n", $0 } z { exit }' "$1" > "$2" && status=0
fi
exit "$status"
