# The figures both benches take of their timed runs; sourced, not run.

# The median of the numbers on standard input, separated by spaces.
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

# The median of one program's times over another's, round by round: each
# ratio from two runs a moment apart, so that the machine's speed drifting over
# a bench does not set a run of one phase against a run of another. Reads the
# caller's times array (name -> its runs' times, in round order).
paired_ratio() {  # name, name
  local -a over under
  read -r -a over <<<"${times[$1]}"
  read -r -a under <<<"${times[$2]}"
  for ((i = 0; i < ${#over[@]}; i++)); do echo "${over[i]} / ${under[i]}" | bc -l; done | tr '\n' ' ' | median
}
