# check-items.sh [--tabrix] IN NEED: names every line of IN that has
# fewer than NEED items, counted as tabmix-swap and tabmix-move count
# them (a comma last before the line end starts none, an empty line
# has none), or with --tabrix as tabrix counts them (k commas, k + 1
# items). IN is read as the tools read it: up to a Ctrl-Z, every CR
# dropped. Status 1 when it names a line, 0 when none is short.
count=items
if [ "$1" = --tabrix ]; then count=keys; shift; fi
LC_ALL=C awk -F, -v need="$2" -v count="$count" '
  z = index($0, "\032") { $0 = substr($0, 1, z - 1) }
  { gsub(/\r/, "") } z && $0 == "" { exit }
  { n = count == "keys" ? gsub(/,/, ",") + 1 : NF - ($0 ~ /,$/) }
  n < need { print FILENAME ":" NR ": only " n " items"; short = 1 }
  z { exit }
  END { exit short }' "$1"
