# sort-big.sh [--header] IN OUT KEYPOS KEYLEN [ORDER]: sorts IN into
# OUT as tabrix would, in parts of 65000 lines, so that IN may hold
# any number of lines; with --header its first line stays first. IN
# is read as tabrix reads it (up to a Ctrl-Z, every CR dropped), and
# each line of OUT ends in CR LF. Needs sorted-copy.sh beside it.
here=$(dirname -- "$0")
header=0
if [ "$1" = --header ]; then header=1; shift; fi
if [ $# -lt 4 ]; then
  echo "  usage: sort-big.sh [--header] IN OUT KEYPOS KEYLEN [ORDER]"
  exit 255
fi
in=$1 out=$2 pos=$3 len=$4 order=${5-A}
if [ "$in" = "$out" ]; then echo "  no good eql name"; exit 255; fi
reverse=
case $order in [Dd]*) reverse=-r ;; esac
trap 'rm -f "$out".part.* "$out.lines" "$out.head" "$out.keyed"' EXIT
# the lines as tabrix reads them, the header row apart
: > "$out.head" || exit 255
LC_ALL=C awk -v header="$header" -v head="$out.head" '
  z = index($0, "\032") { $0 = substr($0, 1, z - 1) }
  { gsub(/\r/, "") } z && $0 == "" { exit }
  NR == 1 && header { printf "%s\r\n", $0 > head }
  NR > 1 || !header { print } z { exit }' "$in" > "$out.lines" ||
  exit 255
split -l 65000 "$out.lines" "$out.part." || exit 255
# each part sorted, and its key put in front: KEYLEN bytes of item
# KEYPOS, filled with blanks; descending, the later part goes first
set --
for part in "$out".part.??; do
  [ -f "$part" ] || continue
  sh "$here/sorted-copy.sh" "$part" "$part.sorted" "$pos" "$len" \
    "$order" || exit 255
  LC_ALL=C awk -F, -v pos="$pos" -v len="$len" '{ sub(/\r$/, "")
    key = substr($pos, 1, len)
    while (length(key) < len) key = key " "
    print key "," $0 }' "$part.sorted" > "$part.keyed" || exit 255
  if [ -n "$reverse" ]; then set -- "$part.keyed" "$@"
  else set -- "$@" "$part.keyed"; fi
done
# merged on the keys alone, checked for order, the keys taken off
: > "$out.keyed" || exit 255
if [ $# -gt 0 ]; then
  LC_ALL=C sort -m -s $reverse -t, -k1,1 "$@" > "$out.keyed" ||
    exit 255
fi
LC_ALL=C sort -c -s $reverse -t, -k1,1 "$out.keyed" &&
{ cat "$out.head" && LC_ALL=C awk -v len="$len" '
    { print substr($0, len + 2) "\r" }' "$out.keyed"; } > "$out" ||
  exit 255
lines() { awk 'END { print NR }' "$1"; }
all=$(($(lines "$out.head") + $(lines "$out.lines")))
if [ "$(lines "$out")" -ne "$all" ]; then
  echo "  $out: not as many lines as $in"; exit 255
fi
