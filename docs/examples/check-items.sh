# check-items.sh [--tabrix] IN NEED: names every line of IN that has
# fewer than NEED items, counted as tabmix-swap and tabmix-move count
# them (a comma last before the line end starts none, an empty line
# has none), or with --tabrix as tabrix counts them (k commas, k + 1
# items), and every line that holds a double quote: the tools split
# "Takahashi, Taro" in two, so such a line may hold a quoted comma.
# IN is read as the tools read it: up to a Ctrl-Z, every CR dropped.
# Status 255 when it names a line or IN cannot be read, 0 when every
# line has its items and no quote.
count=items
if [ "$1" = --tabrix ]; then count=keys; shift; fi
case $#,$2 in
  2,*[!0-9]* | 2, | [!2],*)
    echo "  usage: check-items.sh [--tabrix] IN NEED"; exit 255 ;;
esac
if [ ! -f "$1" ] || [ ! -r "$1" ]; then
  printf '  I/F=>%s not found ' "$1"; exit 255
fi
LC_ALL=C awk -F, -v need="$2" -v count="$count" -v name="$1" '
  z = index($0, "\032") { $0 = substr($0, 1, z - 1) }
  { gsub(/\r/, "") } z && $0 == "" { exit }
  { n = count == "keys" ? gsub(/,/, ",") + 1 : NF - ($0 ~ /,$/) }
  n < need { print name ":" NR ": only " n " items"; named = 1 }
  /"/ { print name ":" NR ": may hold a quoted comma"; named = 1 }
  z { exit }
  END { exit named ? 255 : 0 }' "$1"
