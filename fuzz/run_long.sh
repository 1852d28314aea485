#!/usr/bin/env bash
# Runs every fuzz target far longer than the test suite does, on demand:
#   fuzz/run_long.sh [executions per target] [target...]
# Builds the targets with clang in build-fuzz, keeps each target's grown
# corpus in build-fuzz/fuzz/long/<target> from one run to the next (the seeds in
# fuzz/corpus stay as they are), and prints how many executions each target
# ran. A finding stops that target, leaves the input that caused it in
# build-fuzz/fuzz/long/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-2000000}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_line_reader fuzz_sort fuzz_item_rebuild)
fi
declare -A max_len=([fuzz_line_reader]=8192 [fuzz_sort]=16384 [fuzz_item_rebuild]=2048)

build=build-fuzz
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

failed=0
summary=()
for target in "${targets[@]}"; do
  corpus="$build/fuzz/long/$target"
  mkdir -p "$corpus"
  log="$build/fuzz/long/$target.log"
  echo "--- $target: $runs executions"
  status=0
  ASAN_OPTIONS=halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/fuzz/$target" -runs="$runs" -max_len="${max_len[$target]:-4096}" -print_final_stats=1 \
    -artifact_prefix="$build/fuzz/long/" "$corpus" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  tail -n 3 "$log"
  if [ "$status" -ne 0 ]; then
    failed=1
    summary+=("$target: FINDING after ${executed:-?} executions (see $log)")
  else
    summary+=("$target: ${executed:-?} executions, no finding")
  fi
done
echo
printf '%s\n' "${summary[@]}"
exit "$failed"
