#!/bin/sh
# Runs the shipped example scripts as installed, from a folder of their
# own: examples_check.sh PROGRAMS EXAMPLES WORK. PROGRAMS holds tabrix,
# tabmix-swap and tabmix-move (scripts that start the .exe files, for
# the Windows build), EXAMPLES the scripts. Each case is one line: its
# name, the status and the bytes of the file it must leave, then the
# command; the inputs end in Ctrl-Z or lack a last line end, with CR LF
# and LF line ends. A failure prints the case, the status and the bytes.
set -u
programs=$1 examples=$2 work=$3
PATH=$programs:$PATH
export PATH
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
failed=0

# check NAME STATUS FILE BYTES COMMAND: BYTES is a printf format, or -
# for no such file. The outputs of the last case are removed first.
check() {
  name=$1 want_status=$2 file=$3 want=$4
  shift 4
  rm -f out.csv big.csv
  "$@" > console 2>&1
  status=$?
  if [ "$want" = - ]; then
    rm -f expected
    if [ -e "$file" ]; then good=false; else good=true; fi
  else
    printf "$want" > expected
    if cmp -s expected "$file"; then good=true; else good=false; fi
  fi
  if [ "$status" -ne "$want_status" ] || ! $good; then
    echo "FAILED $name: status $status (expected $want_status): $*"
    echo "  $file:"; od -c "$file" 2>&1 | sed 's/^/    /'
    echo "  expected:"; od -c expected 2>&1 | sed 's/^/    /'
    echo "  console:"; sed 's/^/    /' console
    failed=1
  fi
}

# same NAME FILE REFERENCE: the file a script wrote is the reference.
same() {
  if ! cmp -s "$2" "$3"; then
    echo "FAILED $1: $2 differs from $3"; cmp "$2" "$3"; failed=1
  fi
}

copy="$examples/sorted-copy.sh"
big="$examples/sort-big.sh"
items="$examples/check-items.sh"

printf 'a,1\r\nb,2\r\n\032z,0\r\n' > sorted-z.csv
printf 'a,1\nb,2\nc,3' > sorted-lf.csv
printf 'b,2\r\na,1\r\nc,3\032z,0' > unsorted-z.csv
printf '\032a,1\r\n' > empty-z.csv
check copy_of_a_sorted_input_cut_at_ctrl_z 0 out.csv 'a,1\r\nb,2\r\n' \
  sh "$copy" sorted-z.csv out.csv 1 1
check copy_of_lf_lines_without_a_last_line_end 0 out.csv \
  'a,1\r\nb,2\r\nc,3\r\n' sh "$copy" sorted-lf.csv out.csv 1 1
check copy_of_an_input_that_needs_sorting 0 out.csv 'c,3\r\nb,2\r\na,1\r\n' \
  sh "$copy" unsorted-z.csv out.csv 1 1 D
check copy_of_an_input_that_ctrl_z_empties 0 out.csv '' \
  sh "$copy" empty-z.csv out.csv 1 1
check copy_passes_an_error_on 255 out.csv '' \
  sh "$copy" sorted-z.csv out.csv 0 1
check copy_of_a_missing_input 255 out.csv - \
  sh "$copy" missing.csv out.csv 1 1

# sort-big.sh gives what tabrix gives, on a small file in one part.
printf 'k,v\r\n2,a\r\n1,b\n2,c\r\n1,d\r\n3,e\032z,9\r\n' > keyed.csv
tail -n +2 keyed.csv > body.csv
tabrix body.csv up.csv 1 1 > /dev/null
tabrix body.csv down.csv 1 1 D > /dev/null
check big_sort_of_one_part_ascending 0 big.csv \
  '1,b\r\n1,d\r\n2,a\r\n2,c\r\n3,e\r\n' sh "$big" body.csv big.csv 1 1
same big_sort_ascending_as_tabrix big.csv up.csv
check big_sort_of_one_part_descending 0 big.csv \
  '3,e\r\n2,c\r\n2,a\r\n1,d\r\n1,b\r\n' sh "$big" body.csv big.csv 1 1 d
same big_sort_descending_as_tabrix big.csv down.csv
check big_sort_keeps_the_header_first 0 big.csv \
  'k,v\r\n3,e\r\n2,c\r\n2,a\r\n1,d\r\n1,b\r\n' \
  sh "$big" --header keyed.csv big.csv 1 1 D
check big_sort_of_an_input_in_order 0 big.csv 'a,1\r\nb,2\r\nc,3\r\n' \
  sh "$big" sorted-lf.csv big.csv 1 1
check big_sort_of_an_empty_input 0 big.csv '' sh "$big" empty-z.csv big.csv 1 1
printf 'k,v\r\n\032' > header-z.csv
check big_sort_of_a_header_alone 0 big.csv 'k,v\r\n' \
  sh "$big" --header header-z.csv big.csv 1 1
check big_sort_refuses_its_input_as_output 255 keyed.csv \
  'k,v\r\n2,a\r\n1,b\n2,c\r\n1,d\r\n3,e\032z,9\r\n' \
  sh "$big" keyed.csv keyed.csv 1 1
check big_sort_stops_on_a_short_line 255 big.csv - \
  sh "$big" body.csv big.csv 3 1

# 70001 lines in three parts, equal keys across the parts: a descending
# sort puts the later of two equal lines first, as tabrix does.
awk 'BEGIN { print "key,line\r"
  for (i = 1; i <= 140000; i++) printf "%03d,%d\r\n", i * 7919 % 1000, i
  printf "\032" }' > large.csv
LC_ALL=C awk -F, 'NR > 1 && !/\032/ { sub(/\r$/, ""); print }' large.csv |
  LC_ALL=C sort -t, -k1,1r -k2,2nr |
  awk 'BEGIN { printf "key,line\r\n" } { printf "%s\r\n", $0 }' > large-down.csv
rm -f big.csv
sh "$big" --header large.csv big.csv 1 3 D > console 2>&1 || {
  echo "FAILED big_sort_of_three_parts: status $?"; cat console; failed=1; }
same big_sort_of_three_parts_descending big.csv large-down.csv

# check-items.sh names the short lines; its console is the file here.
printf 'a,b,c\r\na,b,\r\n,,\n\r\na,b,c\032a\r\n' > items.csv
check items_of_lines_cut_at_ctrl_z 1 console \
  'items.csv:2: only 2 items\nitems.csv:3: only 2 items\nitems.csv:4: only 0 items\n' \
  sh "$items" items.csv 3
check items_counted_as_tabrix_counts 1 console 'items.csv:4: only 1 items\n' \
  sh "$items" --tabrix items.csv 3
check items_enough_in_every_line 0 console '' sh "$items" items.csv 0

[ "$failed" -eq 0 ] && echo "examples_check: every case passed"
exit "$failed"
