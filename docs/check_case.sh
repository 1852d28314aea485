# Sourced by the recipe checks. check NAME STATUS FILE BYTES COMMAND runs
# COMMAND through run_case, which the sourcing script defines (shown in a
# failure after $case_prefix), and compares its status and the bytes of
# FILE: BYTES is a printf format, or - for no such file. The outputs of the
# last case are removed first; after_case, also the script's, may look for
# more. A failure prints the case, the status and the bytes, and sets failed.
check() {
  name=$1 want_status=$2 file=$3 want=$4
  shift 4
  rm -f out.csv big.csv
  run_case "$@" > console 2>&1
  status=$?
  if [ "$want" = - ]; then
    rm -f expected
    if [ -e "$file" ]; then good=false; else good=true; fi
  else
    printf "$want" > expected
    if cmp -s expected "$file"; then good=true; else good=false; fi
  fi
  if [ "$status" -ne "$want_status" ] || ! $good; then
    echo "FAILED $name: status $status (expected $want_status): $case_prefix$*"
    echo "  $file:"; od -c "$file" 2>&1 | sed 's/^/    /'
    echo "  expected:"; od -c expected 2>&1 | sed 's/^/    /'
    echo "  console:"; sed 's/^/    /' console
    failed=1
  fi
  after_case
}
