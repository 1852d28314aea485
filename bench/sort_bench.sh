#!/usr/bin/env bash
# Speed and memory of tabrix beside the floor of its design, GNU sort, Miller
# and cat.
#
# Generates files of LINES lines (default 65000, the most tabrix stores), 8
# items each, ending in CR LF: of about 120 bytes a line, of about 1000 bytes
# a line and of exactly 1798 bytes a line before the CR LF (the longest line
# tabrix takes), each with item 3 a 10-byte key; one of about 120 bytes a
# line whose item 3 is a 1-byte key; and a file of 3 lines. Then runs, ROUNDS
# times in turn (default 9; SMALL_ROUNDS, default 41, on the 3-line file), on
# each file:
#   cat FILE > OUT                              copying the file
#   floor FILE ORDER OUT                        the floor of tabrix's design
#   tabrix FILE OUT 3 KEY_LENGTH
#   LC_ALL=C sort -s -t, -k3,3 FILE > OUT
#   mlr --icsv --implicit-csv-header --headerless-csv-output --ocsv sort -f 3 FILE > OUT
# and prints each one's median wall time, its peak resident memory (GNU time)
# and its anonymous memory (RssAnon of /proc/PID/status, sampled while it
# runs: memory of its own, without the input's pages that the system caches
# anyway; a run of a few milliseconds can end before the first sample), with
# tabrix's ratios to GNU sort and to the floor, each the median of the rounds'
# own ratios, with the ratio of the medians beside; every run's output is
# removed before it starts. Item 3 is as long as the key, so that tabrix and
# GNU sort's whole-item key order the lines alike. The floor
# (bench/floor.cpp, built here, never installed) maps the input, copies its
# lines into a 128 KiB output buffer in the order tabrix wrote them and
# writes that buffer out whenever it fills: the least a design that fetches
# each line from the input in output order can do. The order is found before
# the timing. On the 3-line file cat is the floor. Ends with every target and
# its verdict. Installs mawk and Miller when they are missing.
#
#   bench/sort_bench.sh [BUILD_DIR]        (default: build)
#   LINES=65000 ROUNDS=9 BENCH_DIR=/tmp/somewhere bench/sort_bench.sh
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench/stats.sh
. "$root/bench/stats.sh"
build="${1:-$root/build}"
lines="${LINES:-65000}"
rounds="${ROUNDS:-9}"
small_rounds="${SMALL_ROUNDS:-41}"
tabrix="$build/tabrix"

[ -x "$tabrix" ] || { echo "no $tabrix: build first (make build)" >&2; exit 1; }
missing=()
for pair in mawk:mawk mlr:miller; do
  command -v "${pair%%:*}" >/dev/null || missing+=("${pair##*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi
for command in mawk awk sort mlr bc /usr/bin/time "${CXX:-g++}"; do
  command -v "$command" >/dev/null || { echo "needs $command" >&2; exit 1; }
done

work="${BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/sort-bench-XXXXXX")}"
mkdir -p "$work"
[ -n "${BENCH_DIR:-}" ] || trap 'rm -rf "$work"' EXIT
output="$work/out.csv"
order="$work/order.bin"
floor="$work/floor"
"${CXX:-g++}" -O2 -std=c++20 -o "$floor" "$root/bench/floor.cpp"

# 8 items; item 3 is KEY_LENGTH random letters. Item 8 pads the line: to
# about FILLER + 7 bytes, varying by 40, or, when EXACT is not 0, to exactly
# EXACT bytes before the CR LF. mawk by name: whichever awk is installed as
# awk would make other files of the same seed.
generate() {  # lines, key length, filler, exact, file
  mawk -v lines="$1" -v key_length="$2" -v filler="$3" -v exact="$4" 'BEGIN {
    srand(11)
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    pad = ""
    while (length(pad) < filler || length(pad) < exact) pad = pad "lorem ipsum dolor sit amet "
    for (i = 1; i <= lines; i++) {
      key = ""
      for (j = 0; j < key_length; j++) key = key substr(letters, int(rand() * 52) + 1, 1)
      line = sprintf("%08d,member-%06d,%s,%s,%d-%04d,%.2f,20%02d/%02d/%02d,",
        i, int(rand() * 999999), key, (rand() < 0.5 ? "TOKYO-KANTO" : "OSAKA-KINKI"),
        int(rand() * 90) + 10, int(rand() * 9999), rand() * 100000,
        int(rand() * 25), int(rand() * 12) + 1, int(rand() * 28) + 1)
      printf "%s%s\r\n", line, substr(pad, 1, exact ? exact - length(line) : filler - 20 + int(rand() * 40))
    }
  }' >"$5"
}

names=(cat floor tabrix gnu-sort miller)
# Sets cmd to the command line of a run and sink to where its standard output
# goes: tabrix writes its output file itself and its console to /dev/null.
command_for() {  # name, input, key length
  sink="$output"
  case "$1" in
    cat) cmd=(cat "$2") ;;
    floor) cmd=("$floor" "$2" "$order" "$output"); sink=/dev/null ;;
    tabrix) cmd=("$tabrix" "$2" "$output" 3 "$3"); sink=/dev/null ;;
    gnu-sort) cmd=(env LC_ALL=C sort -s -t, -k3,3 "$2") ;;
    miller) cmd=(mlr --icsv --implicit-csv-header --headerless-csv-output --ocsv sort -f 3 "$2") ;;
  esac
}

# The largest RssAnon seen while the command runs, in KiB. The reads of
# /proc are shell builtins, so the sampling starts no process of its own.
anonymous_peak() {  # sink, command words...
  local sink="$1" peak=0 key value unit
  shift
  "$@" >"$sink" &
  local pid=$!
  local state=""
  while [ "$state" != Z ] && [ -r "/proc/$pid/status" ]; do
    while read -r key value unit; do
      case "$key" in
        State:) state=$value ;;  # Z once it has exited
        RssAnon:) [ "$value" -gt "$peak" ] && peak=$value; break ;;
      esac
    done <"/proc/$pid/status" 2>/dev/null || break
  done
  wait "$pid"
  echo "$peak"
}

verdict() { [ "$(echo "$1 <= $2" | bc -l)" = 1 ] && echo met || echo missed; }
# Every judged figure, for the list at the end.
targets=()
judge() {  # label, what, figure, target, format of the figure
  local text
  text=$(printf "%-24s %-18s $5  target <= %-5s %s" "$1" "$2" "$3" "$4" "$(verdict "$3" "$4")")
  targets+=("$text")
}

# The ratios are judged only where a target is given (sort_target,
# floor_target and anon_target, in KiB, set by the caller).
bench_file() {  # label, input, rounds, floor name, key length
  local label="$1" input="$2" rounds="$3" floor_name="$4" key_length="$5"
  local bytes
  bytes=$(stat -c %s "$input")
  echo
  local count
  count=$(wc -l <"$input")
  printf '%s: %d lines, %d bytes (%.0f bytes a line), a %d-byte key\n' "$label" "$count" "$bytes" \
    "$(echo "$bytes / $count" | bc -l)" "$key_length"

  # The same order from tabrix and GNU sort, byte for byte.
  command_for gnu-sort "$input" "$key_length"; "${cmd[@]}" >"$output"; mv "$output" "$work/expected.csv"
  command_for tabrix "$input" "$key_length"; "${cmd[@]}" >"$sink"
  cmp -s "$output" "$work/expected.csv" || { echo "tabrix and GNU sort differ on $label" >&2; exit 1; }
  # The floor copies the lines in the order tabrix wrote them, byte for byte.
  "$floor" order "$input" "$output" "$order"
  command_for floor "$input" "$key_length"; "${cmd[@]}" >"$sink"
  cmp -s "$output" "$work/expected.csv" || { echo "the floor and GNU sort differ on $label" >&2; exit 1; }
  rm -f "$work/expected.csv"

  declare -A times=() peaks=() anons=() medians=()
  # What the generation and the checks left dirty is written out first, so
  # that its writing back does not fall into the timed runs.
  sync
  for ((round = 1; round <= rounds; round++)); do
    for name in "${names[@]}"; do
      command_for "$name" "$input" "$key_length"
      # Every run creates its output afresh rather than emptying the last one's.
      rm -f "$output"
      # Microseconds, read without starting a process.
      start="${EPOCHREALTIME/[.,]/}"
      "${cmd[@]}" >"$sink"
      end="${EPOCHREALTIME/[.,]/}"
      times[$name]+="$((10#$end - 10#$start)) "
    done
  done
  # Memory in runs of their own, so that measuring it does not blur the times.
  for name in "${names[@]}"; do
    command_for "$name" "$input" "$key_length"
    rm -f "$output"
    /usr/bin/time -f '%M' -o "$work/peak" "${cmd[@]}" >"$sink"
    peaks[$name]=$(cat "$work/peak")
    rm -f "$output"
    anons[$name]=$(anonymous_peak "$sink" "${cmd[@]}")
  done
  rm -f "$output"

  printf '%-10s %10s %10s %10s %14s %14s   %s\n' program "median ms" "x sort" "x floor" "peak RSS KiB" \
    "RssAnon KiB" "all runs, ms"
  for name in "${names[@]}"; do
    medians[$name]=$(echo "${times[$name]}" | median)
  done
  for name in "${names[@]}"; do
    all=$(for t in ${times[$name]}; do printf '%.1f ' "$(echo "$t / 1000" | bc -l)"; done)
    printf '%-10s %10.1f %10.2f %10.2f %14d %14d   %s\n' "$name" "$(echo "${medians[$name]} / 1000" | bc -l)" \
      "$(echo "${medians[$name]} / ${medians[gnu-sort]}" | bc -l)" \
      "$(echo "${medians[$name]} / ${medians[$floor_name]}" | bc -l)" "${peaks[$name]}" "${anons[$name]}" "$all"
  done
  # The verdicts go by the ratios taken round by round (paired_ratio); the
  # ratio of the medians is printed beside.
  local to_sort to_floor of_medians_sort of_medians_floor
  to_sort=$(paired_ratio tabrix gnu-sort)
  to_floor=$(paired_ratio tabrix "$floor_name")
  of_medians_sort=$(echo "${medians[tabrix]} / ${medians[gnu-sort]}" | bc -l)
  of_medians_floor=$(echo "${medians[tabrix]} / ${medians[$floor_name]}" | bc -l)
  printf 'tabrix / GNU sort: %.3f (%sof the medians %.3f)   ' "$to_sort" \
    "${sort_target:+target <= $sort_target: $(verdict "$to_sort" "$sort_target"); }" "$of_medians_sort"
  printf 'tabrix / %s: %.3f (%sof the medians %.3f)\n' "$floor_name" "$to_floor" \
    "${floor_target:+target <= $floor_target: $(verdict "$to_floor" "$floor_target"); }" "$of_medians_floor"
  [ -z "$floor_target" ] || judge "$label" "tabrix / $floor_name" "$to_floor" "$floor_target" '%8.3f'
  [ -z "$sort_target" ] || judge "$label" "tabrix / GNU sort" "$to_sort" "$sort_target" '%8.3f'
  [ -z "$anon_target" ] || judge "$label" "tabrix RssAnon KiB" "${anons[tabrix]}" "$anon_target" '%8d'
}

generate "$lines" 10 47 0 "$work/short.csv"
generate "$lines" 10 925 0 "$work/long.csv"
generate "$lines" 10 0 1798 "$work/longest.csv"
# As long as the 10-byte-key lines: item 8 takes the 9 bytes item 3 gives up.
generate "$lines" 1 56 0 "$work/one-byte.csv"
# Three lines out of key order, so that tabrix sorts rather than stops.
generate 3 10 47 0 "$work/three.csv"
sort -r -t, -k3,3 "$work/three.csv" >"$work/three-reversed.csv" && mv "$work/three-reversed.csv" "$work/three.csv"
echo "sorting by item 3; $rounds rounds ($small_rounds on 3 lines), interleaved; files in $work"
sort_target=0.33 floor_target=1.35 anon_target=2048 bench_file "about 120-byte lines" "$work/short.csv" "$rounds" floor 10
sort_target=0.33 floor_target=1.05 anon_target=2048 bench_file "about 1000-byte lines" "$work/long.csv" "$rounds" floor 10
sort_target=0.4 floor_target="" anon_target="" bench_file "a 1-byte key" "$work/one-byte.csv" "$rounds" floor 1
sort_target=0.23 floor_target="" anon_target=2048 bench_file "1798-byte lines" "$work/longest.csv" "$rounds" floor 10
sort_target="" floor_target=1.15 anon_target=2048 bench_file "3 lines" "$work/three.csv" "$small_rounds" cat 10

echo
echo "targets (medians of the rounds' own ratios; memory of one sampled run):"
printf '  %s\n' "${targets[@]}"
