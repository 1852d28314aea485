# sort-big.sh [--header] IN OUT KEYPOS KEYLEN [ORDER]: sorts IN into
# OUT as tabrix would, in parts of 65000 lines, so that IN may hold
# any number of lines; with --header its first line stays first. IN
# is read as tabrix reads it (up to a Ctrl-Z, every CR dropped), and
# each line of OUT ends in CR LF. A refusal names its line in the
# whole of IN; on any failure the status is 255 and OUT is left as it
# was. Needs sorted-copy.sh beside it.
here=$(dirname -- "$0")
header=0
if [ "$1" = --header ]; then header=1; shift; fi
if [ $# -lt 4 ]; then
  echo "  usage: sort-big.sh [--header] IN OUT KEYPOS KEYLEN [ORDER]"
  exit 255
fi
in=$1 out=$2 pos=$3 len=$4 order=${5-A}
fail() { printf "$@"; exit 255; }
if [ "$in" = "$out" ] || [ "$in" -ef "$out" ]; then
  fail '  no good eql name\n'
fi
# the key words as tabrix takes them: digits, of any number
case $pos in *[!0-9]*) fail '  inv key pos inf\n' ;; esac
while [ "${pos#0}" != "$pos" ]; do pos=${pos#0}; done
if [ -z "$pos" ] || [ ${#pos} -gt 4 ] || [ "$pos" -gt 1000 ]; then
  fail '  inv key nbr inf\n'
fi
case $len in *[!0-9]*) fail '  inv key lng inf\n' ;; esac
while [ "${len#0}" != "$len" ]; do len=${len#0}; done
if [ -z "$len" ] || [ ${#len} -gt 2 ] || [ "$len" -gt 50 ]; then
  fail '  too long key leng\n'
fi
reverse=
case $order in
  [Dd]*) reverse=-r order=D ;;
  [Aa]*) order=A ;;
  *) echo "  ignore illegal option"; order=A ;;
esac
if [ ! -f "$in" ] || [ ! -r "$in" ]; then fail '  I/F=>%s not found ' "$in"; fi
if [ -d "$out" ]; then fail "  O/F=>%s can't open " "$out"; fi
# the work files stand beside OUT, so that the result is moved in whole
work=$out.$$
trap 'rm -f "$work".*' EXIT
( : > "$work.head" ) 2>/dev/null || fail "  O/F=>%s can't open " "$out"
# the lines as tabrix reads them, the header row apart, each checked as
# tabrix checks it, with its number in the whole file
LC_ALL=C awk -v header="$header" -v head="$work.head" -v pos="$pos" \
  -v lines="$work.lines" '
  z = index($0, "\032") { $0 = substr($0, 1, z - 1) }
  { gsub(/\r/, "") } z && $0 == "" { exit }
  NR == 1 && header { printf "%s\r\n", $0 > head; if (z) exit; next }
  length($0) > 1798 { printf "  too long line:%d \n", NR; exit 255 }
  gsub(/,/, ",") + 1 < pos { printf "  need more comma line:%d \n", NR
    exit 255 }
  { print > lines } z { exit }
  END { printf "" > lines }' "$in" || exit 255
split -l 65000 "$work.lines" "$work.part." || fail "  O/F=>%s can't open " "$out"
# each part sorted, and its key put in front: KEYLEN bytes of item
# KEYPOS, filled with blanks; descending, the later part goes first
set --
for part in "$work".part.??; do
  [ -f "$part" ] || continue
  sh "$here/sorted-copy.sh" "$part" "$part.sorted" "$pos" "$len" "$order" ||
    exit 255
  LC_ALL=C awk -F, -v pos="$pos" -v len="$len" '{ sub(/\r$/, "")
    key = substr($pos, 1, len)
    while (length(key) < len) key = key " "
    print key "," $0 }' "$part.sorted" > "$part.keyed" ||
    fail "  O/F=>%s can't open " "$out"
  if [ -n "$reverse" ]; then set -- "$part.keyed" "$@"
  else set -- "$@" "$part.keyed"; fi
done
# merged on the keys alone, checked for order, the keys taken off
: > "$work.keyed"
if [ $# -gt 0 ]; then
  LC_ALL=C sort -m -s $reverse -t, -k1,1 "$@" > "$work.keyed" ||
    fail "  O/F=>%s can't open " "$out"
fi
LC_ALL=C sort -c -s $reverse -t, -k1,1 "$work.keyed" 2>/dev/null ||
  fail '  I/F=>%s changed while sorting \n' "$in"
{ cat "$work.head" && LC_ALL=C awk -v len="$len" '
    { print substr($0, len + 2) "\r" }' "$work.keyed"; } > "$work.out" ||
  fail "  O/F=>%s can't open " "$out"
lines() { awk 'END { print NR }' "$1"; }
all=$(($(lines "$work.head") + $(lines "$work.lines")))
if [ "$(lines "$work.out")" -ne "$all" ]; then
  fail '  I/F=>%s changed while sorting \n' "$in"
fi
mv -f "$work.out" "$out" 2>/dev/null || fail "  O/F=>%s can't open " "$out"
