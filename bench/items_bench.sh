#!/usr/bin/env bash
# Speed and memory of tabmix-swap and tabmix-move beside awk, Miller, cat and dd.
#
# Generates LINES lines (default a million) of about 100 bytes, 8 items each,
# ending in CR LF, then runs, ROUNDS times in turn (default 7):
#   cat FILE > OUT                          copying the file
#   dd if=FILE of=OUT bs=128K               the floor: reading and writing the
#                                           file in the tools' block size
#   tabmix-swap FILE OUT 1 3
#   tabmix-move FILE OUT 1 5
#   mawk, gawk and Miller exchanging items 1 and 3
# and prints each one's median wall time, its peak resident memory and the
# ratios of the tools to mawk's swap, to cat and to dd, each the median of the
# rounds' own ratios. The peak memory of the two
# tools is also measured on a small file, to show it does not grow with the
# file. Every program's output, dd's included, is removed before each of its
# runs, so that no time holds the emptying of the last run's 100 MB. Installs
# mawk, gawk, Miller and GNU time when they are missing.
#
#   bench/items_bench.sh [BUILD_DIR]        (default: build)
#   LINES=1000000 ROUNDS=7 BENCH_DIR=/tmp/somewhere bench/items_bench.sh
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench/stats.sh
. "$root/bench/stats.sh"
build="${1:-$root/build}"
lines="${LINES:-1000000}"
rounds="${ROUNDS:-7}"
swap="$build/tabmix-swap"
move="$build/tabmix-move"

for program in "$swap" "$move"; do
  [ -x "$program" ] || { echo "no $program: build first (make build)" >&2; exit 1; }
done
missing=()
for pair in mawk:mawk gawk:gawk mlr:miller /usr/bin/time:time; do
  command -v "${pair%%:*}" >/dev/null || missing+=("${pair##*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

work="${BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/items-bench-XXXXXX")}"
mkdir -p "$work"
[ -n "${BENCH_DIR:-}" ] || trap 'rm -rf "$work"' EXIT
input="$work/in.csv"
output="$work/out.csv"

# Items of different kinds and lengths, so that no line is like the next.
generate() {
  mawk -v lines="$1" 'BEGIN {
    srand(7)
    for (i = 1; i <= lines; i++) {
      printf "%08d,member-%06d,%s,%d-%04d-%04d,%c%c%c%c%c %c%c%c%c%c%c,%.2f,20%02d/%02d/%02d,note %d of %d\r\n",
        i, int(rand() * 999999), (rand() < 0.5 ? "TOKYO-KANTO" : "OSAKA-KINKI"),
        int(rand() * 90) + 10, int(rand() * 9999), int(rand() * 9999),
        65 + int(rand() * 26), 97 + int(rand() * 26), 97 + int(rand() * 26), 97 + int(rand() * 26),
        97 + int(rand() * 26), 65 + int(rand() * 26), 97 + int(rand() * 26), 97 + int(rand() * 26),
        97 + int(rand() * 26), 97 + int(rand() * 26), 97 + int(rand() * 26),
        rand() * 100000, int(rand() * 25), int(rand() * 12) + 1, int(rand() * 28) + 1,
        int(rand() * 1000), int(rand() * 100000)
    }
  }' >"$2"
}

generate "$lines" "$input"
bytes=$(stat -c %s "$input")
printf 'input: %d lines, %d bytes (%.1f bytes a line), in %s\n' "$lines" "$bytes" \
  "$(echo "$bytes / $lines" | bc -l)" "$work"

names=(cat dd tabmix-swap tabmix-move mawk gawk miller)
# Sets cmd to the command line of a run and sink to where its standard output
# goes: the tools write their output file themselves.
command_for() {
  sink="$output"
  case "$1" in
    cat) cmd=(cat "$input") ;;
    dd) cmd=(dd if="$input" of="$output" bs=128K status=none); sink=/dev/null ;;
    tabmix-swap) cmd=("$swap" "$input" "$output" 1 3); sink=/dev/null ;;
    tabmix-move) cmd=("$move" "$input" "$output" 1 5); sink=/dev/null ;;
    mawk) cmd=(mawk -F, -v OFS=, '{t=$1;$1=$3;$3=t;print}' "$input") ;;
    gawk) cmd=(gawk -F, -v OFS=, '{t=$1;$1=$3;$3=t;print}' "$input") ;;
    miller) cmd=(mlr --csvlite --ors crlf --implicit-csv-header --headerless-csv-output put 't=$1;$1=$3;$3=t' "$input") ;;
  esac
}
run_one() { command_for "$1"; rm -f "$output"; "${cmd[@]}" >"$sink"; }

# The exchange must be the same one: the tools' output against mawk's.
run_one mawk && mv "$output" "$work/mawk.csv"
run_one tabmix-swap
cmp -s "$output" "$work/mawk.csv" || { echo "tabmix-swap and mawk differ" >&2; exit 1; }
run_one miller
cmp -s "$output" "$work/mawk.csv" || echo "note: Miller's output differs from mawk's" >&2
mawk -F, -v OFS=, '{t=$1;$1=$2;$2=$3;$3=$4;$4=t;print}' "$input" >"$work/moved.csv"
run_one tabmix-move
cmp -s "$output" "$work/moved.csv" || { echo "tabmix-move and mawk differ" >&2; exit 1; }
rm -f "$work/mawk.csv" "$work/moved.csv"

declare -A times peaks
# What the generation and the checks left dirty is written out first, so that
# its writing back does not fall into the timed runs.
sync
for ((round = 1; round <= rounds; round++)); do
  for name in "${names[@]}"; do
    command_for "$name"
    # Every run creates its output afresh rather than emptying the last one's.
    rm -f "$output"
    # Microseconds, read without starting a process.
    start="${EPOCHREALTIME/[.,]/}"
    "${cmd[@]}" >"$sink"
    end="${EPOCHREALTIME/[.,]/}"
    times[$name]+="$((10#$end - 10#$start)) "
  done
done
# Peak memory in runs of their own, so that GNU time does not blur the times.
peak_of() {  # program words... ; sink must be set
  rm -f "$output"
  /usr/bin/time -f '%M' -o "$work/peak" "$@" >"$sink"
  cat "$work/peak"
}
for name in "${names[@]}"; do
  command_for "$name"
  peaks[$name]=$(peak_of "${cmd[@]}")
done

declare -A medians
echo
printf '%-12s %12s %14s   %s\n' program "median ms" "peak RSS KiB" "all runs, ms"
for name in "${names[@]}"; do
  medians[$name]=$(echo "${times[$name]}" | median)
  all=$(for t in ${times[$name]}; do printf '%d ' $((t / 1000)); done)
  printf '%-12s %12.1f %14d   %s\n' "$name" "$(echo "${medians[$name]} / 1000" | bc -l)" "${peaks[$name]}" "$all"
done

# The tools' peak memory does not grow with the file: the same runs on a small one.
small="$work/small.csv"
generate 1000 "$small"
echo
for tool in tabmix-swap tabmix-move; do
  command_for "$tool"
  small_cmd=("${cmd[@]}")
  small_cmd[1]="$small"
  printf '%-12s peak RSS %6d KiB on %d lines, %6d KiB on 1000 lines (target <= 4096)\n' \
    "$tool" "${peaks[$tool]}" "$lines" "$(peak_of "${small_cmd[@]}")"
done

# Each ratio is taken round by round (paired_ratio); dd's ratio of the
# medians is printed beside.
echo
for tool in tabmix-swap tabmix-move; do
  to_mawk=$(paired_ratio "$tool" mawk)
  to_cat=$(paired_ratio "$tool" cat)
  to_dd=$(paired_ratio "$tool" dd)
  printf '%-12s %.3f x mawk swap (target <= 0.3)   %.2f x cat (target <= 3)   %.3f x dd (target <= 1.5: %s; of the medians %.3f)\n' \
    "$tool" "$to_mawk" "$to_cat" "$to_dd" "$([ "$(echo "$to_dd <= 1.5" | bc -l)" = 1 ] && echo met || echo missed)" \
    "$(echo "${medians[$tool]} / ${medians[dd]}" | bc -l)"
done
for other in gawk miller; do
  printf '%-12s %.2f x mawk swap\n' "$other" "$(echo "${medians[$other]} / ${medians[mawk]}" | bc -l)"
done
