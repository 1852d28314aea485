# sort-by-two.sh [--header] IN OUT POS1 LEN1 ORDER1 POS2 LEN2 ORDER2:
# sorts IN into OUT by two keys: item POS1 (LEN1 bytes, ORDER1 A or D)
# decides, item POS2 (LEN2 bytes, ORDER2) breaks its ties, and lines
# equal on both keep their input order; with --header the first line
# stays first. Passes of tabrix, the second key first: an A pass keeps
# the order of equal keys and a D pass reverses it, so the passes are
# chosen to leave equal lines in input order at the end. IN is read
# as tabrix reads it (up to a Ctrl-Z, every CR dropped), each line of
# OUT ends in CR LF; at most 65000 lines. A refusal names its line in
# the whole of IN; on any failure the status is 255 and OUT is left as
# it was. Needs sorted-copy.sh beside it.
here=$(dirname -- "$0")
header=0
if [ "$1" = --header ]; then header=1; shift; fi
if [ $# -ne 8 ]; then
  echo "  usage: sort-by-two.sh [--header] IN OUT POS1 LEN1 ORDER1 POS2 LEN2 ORDER2"
  exit 255
fi
in=$1 out=$2
fail() { printf "$@"; exit 255; }
if [ "$in" = "$out" ] || [ "$in" -ef "$out" ]; then
  fail '  no good eql name\n'
fi
# the words of each key as tabrix takes them: digits, of any number
key() {
  pos=$1 len=$2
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
  case $3 in
    [Dd]*) order=D ;;
    [Aa]*) order=A ;;
    *) echo "  ignore illegal option"; order=A ;;
  esac
}
key "$3" "$4" "$5"; pos1=$pos len1=$len order1=$order
key "$6" "$7" "$8"; pos2=$pos len2=$len order2=$order
need=$pos1
if [ "$pos2" -gt "$need" ]; then need=$pos2; fi
if [ ! -f "$in" ] || [ ! -r "$in" ]; then fail '  I/F=>%s not found ' "$in"; fi
if [ -d "$out" ]; then fail "  O/F=>%s can't open " "$out"; fi
# the work files stand beside OUT, so that the result is moved in whole
work=$out.$$
trap 'rm -f "$work".*' EXIT
( : > "$work.head" ) 2>/dev/null || fail "  O/F=>%s can't open " "$out"
# the lines as tabrix reads them, the header row apart, each checked as
# tabrix checks it, with its number in the whole file
LC_ALL=C awk -v header="$header" -v head="$work.head" -v need="$need" \
  -v lines="$work.0" '
  z = index($0, "\032") { $0 = substr($0, 1, z - 1) }
  { gsub(/\r/, "") } z && $0 == "" { exit }
  NR == 1 && header { printf "%s\r\n", $0 > head; if (z) exit; next }
  length($0) > 1798 { printf "  too long line:%d \n", NR; exit 255 }
  gsub(/,/, ",") + 1 < need { printf "  need more comma line:%d \n", NR
    exit 255 }
  { print > lines } z { exit }
  END { printf "" > lines }' "$in" || exit 255
# the passes on the second key leave its lines, among the equal first
# keys, in the order that the last pass on the first key turns right
case $order1$order2 in
  AA) passes="$pos2 $len2 A" ;;
  AD) passes="$pos2 $len2 D,$pos2 $len2 D" ;;
  DA) passes="$pos2 $len2 D" ;;
  DD) passes="$pos2 $len2 D,$pos2 $len2 A" ;;
esac
passes="$passes,$pos1 $len1 $order1" step=0
IFS=,
for pass in $passes; do
  IFS=' '
  set -- $pass
  log=$(sh "$here/sorted-copy.sh" "$work.$step" "$work.$((step + 1))" "$@") ||
    fail '%s\n' "$log"
  step=$((step + 1))
done
{ cat "$work.head" && cat "$work.$step"; } > "$work.out" ||
  fail "  O/F=>%s can't open " "$out"
mv -f "$work.out" "$out" 2>/dev/null || fail "  O/F=>%s can't open " "$out"
