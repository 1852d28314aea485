#!/usr/bin/env bash
# Speed and memory of tabrix beside the two floors of its design, GNU sort,
# Miller and cat.
#
# Generates files of LINES lines (default 65000, the most tabrix stores), 8
# items each, ending in CR LF: of about 120 bytes a line, of about 1000 bytes
# a line and of exactly 1798 bytes a line before the CR LF (the longest line
# tabrix takes), each with item 3 a 10-byte key; one of about 120 bytes a
# line whose item 3 is a 1-byte key; and a file of 3 lines. Then runs, ROUNDS
# times in turn (default and least 21; SMALL_ROUNDS, default 41, on the
# 3-line file), on each file:
#   cat FILE > OUT                              copying the file
#   floor FILE ORDER OUT                        the mapped gather
#   design-floor FILE OUT 3 KEY_LENGTH          the design's own floor
#   tabrix FILE OUT 3 KEY_LENGTH
#   tabrix-before FILE OUT 3 KEY_LENGTH         with BEFORE=OTHER_BUILD_DIR only
#   LC_ALL=C sort -s -t, -k3,3 FILE > OUT
#   mlr --icsv --implicit-csv-header --headerless-csv-output --ocsv sort -f 3 FILE > OUT
# and prints each one's median wall time, its peak resident memory (GNU time)
# and its anonymous memory (RssAnon of /proc/PID/status, sampled while it
# runs: memory of its own, without the input's pages that the system caches
# anyway; a run of a few milliseconds can end before the first sample), with
# tabrix's ratios to GNU sort, to both floors (and to tabrix-before), each the
# median of the rounds' own ratios, with the ratio of the medians beside.
# Every output is removed before every run, timed or not, and the outputs of
# all the sorting programs are checked identical before the timing. Item 3 is
# as long as the key, so that tabrix and GNU sort's whole-item key order the
# lines alike.
#
# The floors (bench/floor.cpp and bench/design_floor.cpp, built here by the
# target bench_programs, compiled and linked as tabrix is, never installed):
# the mapped gather maps the input, copies its lines into a 128 KiB output
# buffer in the order tabrix wrote them (found before the timing) and writes
# that buffer out whenever it fills, the least any design that fetches each
# line from the input in output order can do. The design floor does what this
# design must do besides: one scan a line for its end, checksum and key, the
# in-place heap handing out 64 at a time and one screened copy-and-sum of each
# line; its comment says what it leaves out. On the 3-line file cat is the
# floor, and tabrix's system calls are counted (strace -c -f) when strace is
# there. Ends with every target and its verdict. Installs mawk and Miller when
# they are missing. On a shared machine, pin it: taskset -c 12-14 bench/...
#
#   bench/sort_bench.sh [BUILD_DIR]        (default: build)
#   LINES=65000 ROUNDS=21 BEFORE=/tmp/old/build MILLER=0 BENCH_DIR=/tmp/somewhere bench/sort_bench.sh
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=bench/stats.sh
. "$root/bench/stats.sh"
build="${1:-$root/build}"
lines="${LINES:-65000}"
rounds="${ROUNDS:-21}"
# Fewer pairs leave a ratio at the mercy of a few noisy rounds.
[ "$rounds" -ge 21 ] || { echo "ROUNDS must be 21 or more" >&2; exit 1; }
before="${BEFORE:-}"
small_rounds="${SMALL_ROUNDS:-41}"
tabrix="$build/tabrix"

[ -x "$tabrix" ] || { echo "no $tabrix: build first (make build)" >&2; exit 1; }
[ -z "$before" ] || [ -x "$before/tabrix" ] || { echo "no $before/tabrix" >&2; exit 1; }
missing=()
for pair in mawk:mawk mlr:miller; do
  command -v "${pair%%:*}" >/dev/null || missing+=("${pair##*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi
for command in mawk awk sort mlr bc /usr/bin/time cmake; do
  command -v "$command" >/dev/null || { echo "needs $command" >&2; exit 1; }
done

work="${BENCH_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/sort-bench-XXXXXX")}"
mkdir -p "$work"
[ -n "${BENCH_DIR:-}" ] || trap 'rm -rf "$work"' EXIT
output="$work/out.csv"
order="$work/order.bin"
cmake --build "$build" --target bench_programs >/dev/null
floor="$build/bench/floor"
design_floor="$build/bench/design_floor"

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

names=(cat floor design-floor tabrix)
[ -z "$before" ] || names+=(tabrix-before)
names+=(gnu-sort)
# MILLER=0 leaves Miller out, whose runs take most of the bench's time.
[ "${MILLER:-1}" = 0 ] || names+=(miller)
# Sets cmd to the command line of a run and sink to where its standard output
# goes: tabrix writes its output file itself and its console to /dev/null.
command_for() {  # name, input, key length
  sink="$output"
  case "$1" in
    cat) cmd=(cat "$2") ;;
    floor) cmd=("$floor" "$2" "$order" "$output"); sink=/dev/null ;;
    design-floor) cmd=("$design_floor" "$2" "$output" 3 "$3"); sink=/dev/null ;;
    tabrix) cmd=("$tabrix" "$2" "$output" 3 "$3"); sink=/dev/null ;;
    tabrix-before) cmd=("$before/tabrix" "$2" "$output" 3 "$3"); sink=/dev/null ;;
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

# The names in an order drawn for the round, the same for the same round in
# every run of the bench: round_order.
shuffled_names() {  # round
  round_order=("${names[@]}")
  RANDOM=$1
  local i j swap
  for ((i = ${#round_order[@]} - 1; i > 0; i--)); do
    j=$((RANDOM % (i + 1)))
    swap=${round_order[i]}; round_order[i]=${round_order[j]}; round_order[j]=$swap
  done
}

verdict() { [ "$(echo "$1 <= $2" | bc -l)" = 1 ] && echo met || echo missed; }
# Every judged figure, for the list at the end.
targets=()
judge() {  # label, what, figure, target, format of the figure
  local text
  text=$(printf "%-24s %-18s $5  target <= %-5s %s" "$1" "$2" "$3" "$4" "$(verdict "$3" "$4")")
  targets+=("$text")
}

# The ratios are judged only where a target is given (design_target,
# before_target and anon_target, in KiB, set by the caller; cat_target on the
# file whose floor is cat).
bench_file() {  # label, input, rounds, floor name, key length
  local label="$1" input="$2" rounds="$3" floor_name="$4" key_length="$5"
  local bytes
  bytes=$(stat -c %s "$input")
  echo
  local count
  count=$(wc -l <"$input")
  printf '%s: %d lines, %d bytes (%.0f bytes a line), a %d-byte key\n' "$label" "$count" "$bytes" \
    "$(echo "$bytes / $count" | bc -l)" "$key_length"

  # Every sorting program gives the same bytes as GNU sort, each run into a
  # freshly removed output; the floor copies the lines in the order tabrix
  # wrote them.
  rm -f "$output"
  command_for gnu-sort "$input" "$key_length"; "${cmd[@]}" >"$output"; mv "$output" "$work/expected.csv"
  for name in tabrix design-floor floor ${before:+tabrix-before}; do
    [ "$name" != floor ] || "$floor" order "$input" "$work/expected.csv" "$order"
    rm -f "$output"
    command_for "$name" "$input" "$key_length"; "${cmd[@]}" >"$sink"
    cmp -s "$output" "$work/expected.csv" || { echo "$name and GNU sort differ on $label" >&2; exit 1; }
  done
  rm -f "$work/expected.csv" "$output"

  declare -A times=() peaks=() anons=() medians=()
  # What the generation and the checks left dirty is written out first, so
  # that its writing back does not fall into the timed runs.
  sync
  for ((round = 1; round <= rounds; round++)); do
    # Each round runs the programs in an order of its own: a run can be
    # slowed by the one just before it (by what that one's output, removed,
    # leaves the system to do), so no program may keep one neighbour.
    shuffled_names "$round"
    for name in "${round_order[@]}"; do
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

  printf '%-13s %9s %7s %7s %7s %12s %11s   %s\n' program "median ms" "x sort" "x floor" "x design" \
    "peak RSS KiB" "RssAnon KiB" "all runs, ms"
  for name in "${names[@]}"; do
    medians[$name]=$(echo "${times[$name]}" | median)
  done
  for name in "${names[@]}"; do
    all=$(for t in ${times[$name]}; do printf '%.1f ' "$(echo "$t / 1000" | bc -l)"; done)
    printf '%-13s %9.1f %7.2f %7.2f %7.2f %12d %11d   %s\n' "$name" "$(echo "${medians[$name]} / 1000" | bc -l)" \
      "$(echo "${medians[$name]} / ${medians[gnu-sort]}" | bc -l)" \
      "$(echo "${medians[$name]} / ${medians[$floor_name]}" | bc -l)" \
      "$(echo "${medians[$name]} / ${medians[design-floor]}" | bc -l)" "${peaks[$name]}" "${anons[$name]}" "$all"
  done
  # The verdicts go by the ratios taken round by round (paired_ratio); the
  # ratio of the medians is printed beside.
  local against ratio target
  for against in gnu-sort "$floor_name" design-floor ${before:+tabrix-before}; do
    ratio=$(paired_ratio tabrix "$against")
    target=""
    case "$against" in
      design-floor) target="$design_target" ;;
      tabrix-before) target="$before_target" ;;
    esac
    printf '  tabrix / %-13s %.3f (%sof the medians %.3f)\n' "$against" "$ratio" \
      "${target:+target <= $target: $(verdict "$ratio" "$target"); }" \
      "$(echo "${medians[tabrix]} / ${medians[$against]}" | bc -l)"
    [ -z "$target" ] || judge "$label" "tabrix / $against" "$ratio" "$target" '%8.3f'
  done
  if [ "$floor_name" = cat ]; then
    judge "$label" "tabrix / cat" "$(paired_ratio tabrix cat)" "$cat_target" '%8.3f'
    if command -v strace >/dev/null; then
      local calls
      rm -f "$output"
      command_for tabrix "$input" "$key_length"
      strace -c -f -o "$work/calls" "${cmd[@]}" >"$sink"
      # The columns of the total line: % time, seconds, usecs/call, calls.
      calls=$(awk '$NF == "total" {print $4}' "$work/calls")
      rm -f "$output"
      echo "  tabrix's system calls (strace -c -f): $calls"
      judge "$label" "tabrix system calls" "$calls" 80 '%8d'
    fi
  fi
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
echo "load: $(uptime)"
cat_target=1.1
design_target=1.03 before_target=0.93 anon_target=2048 bench_file "about 120-byte lines" "$work/short.csv" "$rounds" floor 10
design_target=1.03 before_target=0.97 anon_target=2048 bench_file "about 1000-byte lines" "$work/long.csv" "$rounds" floor 10
design_target=1.03 before_target=0.93 anon_target="" bench_file "a 1-byte key" "$work/one-byte.csv" "$rounds" floor 1
design_target=1.03 before_target="" anon_target=2048 bench_file "1798-byte lines" "$work/longest.csv" "$rounds" floor 10
design_target="" before_target="" anon_target=2048 bench_file "3 lines" "$work/three.csv" "$small_rounds" cat 10
echo "load: $(uptime)"
echo
echo "targets (medians of the rounds' own ratios; memory of one sampled run):"
printf '  %s\n' "${targets[@]}"
