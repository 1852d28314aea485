#!/usr/bin/env bash
# Speed and memory of tabrix beside the floor of its design, GNU sort, Miller
# and cat.
#
# Generates two files of LINES lines (default 65000, the most tabrix stores),
# 8 items each, ending in CR LF: one of about 120 bytes a line, one of about
# 1000 bytes a line, and a file of 3 lines. Item 3 is a 10-byte key. Then
# runs, ROUNDS times in turn (default 9; SMALL_ROUNDS, default 41, on the
# 3-line file), on each file:
#   cat FILE > OUT                              copying the file
#   floor FILE ORDER OUT                        the floor of tabrix's design
#   tabrix FILE OUT 3 10
#   LC_ALL=C sort -s -t, -k3,3 FILE > OUT
#   mlr --icsv --implicit-csv-header --headerless-csv-output --ocsv sort -f 3 FILE > OUT
# and prints each one's median wall time, its peak resident memory (GNU time)
# and its anonymous memory (RssAnon of /proc/PID/status, sampled while it
# runs: memory of its own, without the input's pages that the system caches
# anyway; a run of a few milliseconds can end before the first sample), with
# tabrix's ratios to GNU sort and to the floor, each the median of the rounds'
# own ratios, with the ratio of the medians beside. The floor
# (bench/floor.cpp, built here, never installed) reads the input once, copies
# its lines into a 128 KiB output buffer in the order tabrix wrote them and
# writes that buffer out whenever it fills; the order is found before the
# timing. On the 3-line file cat is the floor. Installs Miller when it is
# missing.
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
if ! command -v mlr >/dev/null; then
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y miller
fi
for command in awk sort mlr bc /usr/bin/time "${CXX:-g++}"; do
  command -v "$command" >/dev/null || { echo "needs $command" >&2; exit 1; }
done

work="${BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/sort-bench-XXXXXX")}"
mkdir -p "$work"
[ -n "${BENCH_DIR:-}" ] || trap 'rm -rf "$work"' EXIT
output="$work/out.csv"
order="$work/order.bin"
floor="$work/floor"
"${CXX:-g++}" -O2 -std=c++20 -o "$floor" "$root/bench/floor.cpp"

# 8 items; item 3 is 10 random letters, so that a 10-byte key and GNU sort's
# whole-item key order the lines alike. filler pads item 8 to the line size.
generate() {  # lines, bytes of item 8, file
  awk -v lines="$1" -v filler="$2" 'BEGIN {
    srand(11)
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    pad = ""
    while (length(pad) < filler) pad = pad "lorem ipsum dolor sit amet "
    for (i = 1; i <= lines; i++) {
      key = ""
      for (j = 0; j < 10; j++) key = key substr(letters, int(rand() * 52) + 1, 1)
      printf "%08d,member-%06d,%s,%s,%d-%04d,%.2f,20%02d/%02d/%02d,%s\r\n",
        i, int(rand() * 999999), key, (rand() < 0.5 ? "TOKYO-KANTO" : "OSAKA-KINKI"),
        int(rand() * 90) + 10, int(rand() * 9999), rand() * 100000,
        int(rand() * 25), int(rand() * 12) + 1, int(rand() * 28) + 1,
        substr(pad, 1, filler - 20 + int(rand() * 40))
    }
  }' >"$3"
}

names=(cat floor tabrix gnu-sort miller)
# Sets cmd to the command line of a run and sink to where its standard output
# goes: tabrix writes its output file itself and its console to /dev/null.
command_for() {  # name, input
  sink="$output"
  case "$1" in
    cat) cmd=(cat "$2") ;;
    floor) cmd=("$floor" "$2" "$order" "$output"); sink=/dev/null ;;
    tabrix) cmd=("$tabrix" "$2" "$output" 3 10); sink=/dev/null ;;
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

bench_file() {  # label, input, rounds, floor name
  local label="$1" input="$2" rounds="$3" floor_name="$4"
  local bytes
  bytes=$(stat -c %s "$input")
  echo
  local count
  count=$(wc -l <"$input")
  printf '%s: %d lines, %d bytes (%.0f bytes a line)\n' "$label" "$count" "$bytes" "$(echo "$bytes / $count" | bc -l)"

  # The same order from tabrix and GNU sort, byte for byte.
  command_for gnu-sort "$input"; "${cmd[@]}" >"$output"; mv "$output" "$work/expected.csv"
  command_for tabrix "$input"; "${cmd[@]}" >"$sink"
  cmp -s "$output" "$work/expected.csv" || { echo "tabrix and GNU sort differ on $label" >&2; exit 1; }
  # The floor copies the lines in the order tabrix wrote them, byte for byte.
  "$floor" order "$input" "$output" "$order"
  command_for floor "$input"; "${cmd[@]}" >"$sink"
  cmp -s "$output" "$work/expected.csv" || { echo "the floor and GNU sort differ on $label" >&2; exit 1; }
  rm -f "$work/expected.csv"

  declare -A times=() peaks=() anons=() medians=()
  # What the generation and the checks left dirty is written out first, so
  # that its writing back does not fall into the timed runs.
  sync
  for ((round = 1; round <= rounds; round++)); do
    for name in "${names[@]}"; do
      command_for "$name" "$input"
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
    command_for "$name" "$input"
    /usr/bin/time -f '%M' -o "$work/peak" "${cmd[@]}" >"$sink"
    peaks[$name]=$(cat "$work/peak")
    anons[$name]=$(anonymous_peak "$sink" "${cmd[@]}")
  done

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
  to_sort=$(paired_ratio tabrix gnu-sort)
  to_floor=$(paired_ratio tabrix "$floor_name")
  of_medians_sort=$(echo "${medians[tabrix]} / ${medians[gnu-sort]}" | bc -l)
  of_medians_floor=$(echo "${medians[tabrix]} / ${medians[$floor_name]}" | bc -l)
  # A 3-line run is the start and end of a process: only the floor counts there.
  if [ -n "$sort_target" ]; then
    printf 'tabrix / GNU sort: %.3f (target <= %s: %s; of the medians %.3f)   ' "$to_sort" "$sort_target" \
      "$(verdict "$to_sort" "$sort_target")" "$of_medians_sort"
  else
    printf 'tabrix / GNU sort: %.3f (of the medians %.3f)   ' "$to_sort" "$of_medians_sort"
  fi
  printf 'tabrix / %s: %.3f (target <= %s: %s; of the medians %.3f)\n' "$floor_name" "$to_floor" "$floor_target" \
    "$(verdict "$to_floor" "$floor_target")" "$of_medians_floor"
  tabrix_anon[$label]=${anons[tabrix]}
}
declare -A tabrix_anon=()
verdict() { [ "$(echo "$1 <= $2" | bc -l)" = 1 ] && echo met || echo missed; }

generate "$lines" 47 "$work/short.csv"
generate "$lines" 925 "$work/long.csv"
# Three lines out of key order, so that tabrix sorts rather than stops.
generate 3 47 "$work/three.csv"
sort -r -t, -k3,3 "$work/three.csv" >"$work/three-reversed.csv" && mv "$work/three-reversed.csv" "$work/three.csv"
echo "sorting by item 3 with a 10-byte key; $rounds rounds ($small_rounds on 3 lines), interleaved; files in $work"
sort_target=0.5 floor_target=2.2 bench_file "about 120-byte lines" "$work/short.csv" "$rounds" floor
sort_target=0.5 floor_target=1.3 bench_file "about 1000-byte lines" "$work/long.csv" "$rounds" floor
sort_target="" floor_target=1.15 bench_file "3 lines" "$work/three.csv" "$small_rounds" cat
for label in "about 120-byte lines" "about 1000-byte lines" "3 lines"; do
  printf 'tabrix RssAnon on %s: %d KiB (target <= 2048: %s)\n' "$label" "${tabrix_anon[$label]}" \
    "$([ "${tabrix_anon[$label]}" -le 2048 ] && echo met || echo missed)"
done
