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
checks=$(cd "$(dirname "$0")" && pwd)
PATH=$programs:$PATH
export PATH
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
failed=0

# The scripts run as a shell runs them; check is in check_case.sh.
run_case() { "$@"; }
after_case() { :; }
case_prefix=
. "$checks/check_case.sh"

# same NAME FILE REFERENCE: the file a script wrote is the reference.
same() {
  if ! cmp -s "$2" "$3"; then
    echo "FAILED $1: $2 differs from $3"; cmp "$2" "$3"; failed=1
  fi
}

copy="$examples/sorted-copy.sh"
big="$examples/sort-big.sh"
items="$examples/check-items.sh"
two="$examples/sort-by-two.sh"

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
check copy_passes_an_error_on_and_removes_the_output_it_made 255 out.csv - \
  sh "$copy" sorted-z.csv out.csv 0 1
check copy_of_a_missing_input 255 out.csv - \
  sh "$copy" missing.csv out.csv 1 1
printf 'old\r\n' > kept.csv
check copy_leaves_an_output_it_did_not_make 255 kept.csv 'old\r\n' \
  sh "$copy" kept.csv kept.csv 1 1
rm -f kept.csv

# The input changes after tabrix found it in order and before it is
# copied: the first tabrix run puts its lines out of order as it ends.
mkdir racing
{ echo '#!/bin/sh'
  echo "\"$programs/tabrix\" \"\$@\"; status=\$?"
  echo "if [ ! -e raced ]; then : > raced; printf 'c,3\\r\\na,1\\r\\n' > \"\$1\"; fi"
  echo 'exit $status'; } > racing/tabrix
chmod +x racing/tabrix
printf 'a,1\r\nc,3\r\n' > changing.csv
PATH=$PWD/racing:$PATH check copy_of_an_input_changed_before_the_copy 255 \
  out.csv - sh "$copy" changing.csv out.csv 1 1
if [ "$(tr -d '\r' < console | tail -n 1)" != \
  "  I/F=>changing.csv changed while sorting " ]; then
  echo "FAILED copy_of_an_input_changed_before_the_copy: console"
  sed 's/^/    /' console; failed=1
fi
rm -rf racing raced changing.csv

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
printf 'k,v\032\r\nb,2\r\na,1\r\n' > header-cut.csv
check big_sort_of_a_header_cut_by_a_ctrl_z 0 big.csv 'k,v\r\n' \
  sh "$big" --header header-cut.csv big.csv 1 1
check two_keys_of_a_header_cut_by_a_ctrl_z 0 out.csv 'k,v\r\n' \
  sh "$examples/sort-by-two.sh" --header header-cut.csv out.csv 1 1 A 2 1 A
check big_sort_refuses_its_input_as_output 255 keyed.csv \
  'k,v\r\n2,a\r\n1,b\n2,c\r\n1,d\r\n3,e\032z,9\r\n' \
  sh "$big" keyed.csv keyed.csv 1 1
check big_sort_stops_on_a_short_line 255 big.csv - \
  sh "$big" body.csv big.csv 3 1
check big_sort_names_the_short_line_of_the_whole_file 255 console \
  '  need more comma line:2 \n' sh "$big" --header keyed.csv big.csv 3 1
check big_sort_into_a_missing_folder 255 console \
  "  O/F=>missing/big.csv can't open " sh "$big" body.csv missing/big.csv 1 1
check big_sort_of_a_missing_input 255 console '  I/F=>missing.csv not found ' \
  sh "$big" missing.csv big.csv 1 1
check big_sort_takes_a_number_of_many_digits 255 console '  too long key leng\n' \
  sh "$big" body.csv big.csv 1 000000000000000000051
printf 'old\r\n' > kept.csv
check big_sort_leaves_the_output_as_it_was_on_a_failure 255 kept.csv \
  'old\r\n' sh "$big" body.csv kept.csv 0 1
rm -f kept.csv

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
# a short line in the second part is named by its line in the file
awk 'NR == 100000 { print "999\r"; next } { print }' large.csv > short.csv
check big_sort_names_a_short_line_of_a_later_part 255 console \
  '  need more comma line:100000 \n' sh "$big" --header short.csv big.csv 2 3
if ls | grep '[.][0-9][0-9]*[.]' > /dev/null; then
  echo "FAILED big_sort: work files left"; ls; failed=1
fi
rm -f short.csv

# check-items.sh names the short lines; its console is the file here.
printf 'a,b,c\r\na,b,\r\n,,\n\r\na,b,c\032a\r\n' > items.csv
check items_of_lines_cut_at_ctrl_z 255 console \
  'items.csv:2: only 2 items\nitems.csv:3: only 2 items\nitems.csv:4: only 0 items\n' \
  sh "$items" items.csv 3
check items_counted_as_tabrix_counts 255 console 'items.csv:4: only 1 items\n' \
  sh "$items" --tabrix items.csv 3
check items_enough_in_every_line 0 console '' sh "$items" items.csv 0
printf '1,"Takahashi, Taro",\202\240\r\n2,Sato\r\n3,a"b\n4,x\032"\r\n' > quoted.csv
check items_with_a_double_quote 255 console \
  'quoted.csv:1: may hold a quoted comma\nquoted.csv:3: may hold a quoted comma\n' \
  sh "$items" quoted.csv 2
check items_of_a_missing_input 255 console '  I/F=>missing.csv not found ' \
  sh "$items" missing.csv 2

# sort-by-two.sh gives what GNU sort gives with the two keys, stable, on
# items of one width, for each pair of orders, with and without a header.
awk 'BEGIN { printf "id,k1,k2\r\n"
  for (i = 1; i <= 300; i++)
    printf "%03d,%c%c,%c\r\n", i, 97 + i * 7 % 3, 97 + i * 5 % 2, 65 + i * 11 % 3
  printf "\032" }' > two.csv
LC_ALL=C awk 'NR > 1 && !/\032/ { sub(/\r$/, ""); print }' two.csv > two-body.csv
for orders in 'A A' 'A D' 'D A' 'D D'; do
  set -- $orders
  r1= r2=
  if [ "$1" = D ]; then r1=r; fi
  if [ "$2" = D ]; then r2=r; fi
  LC_ALL=C sort -s -t, -k2,2$r1 -k3,3$r2 two-body.csv | sed 's/$/\r/' > two-gnu.csv
  { printf 'id,k1,k2\r\n'; cat two-gnu.csv; } > two-gnu-head.csv
  rm -f two.out
  sh "$two" --header two.csv two.out 2 2 "$1" 3 1 "$2" > console 2>&1 ||
    { echo "FAILED two_keys_$1_$2: status $?"; cat console; failed=1; }
  same "two_keys_$1_$2_with_a_header_as_gnu_sort" two.out two-gnu-head.csv
  sh "$two" two-body.csv two.out 2 2 "$1" 3 1 "$2" > console 2>&1 ||
    { echo "FAILED two_keys_$1_$2: status $?"; cat console; failed=1; }
  same "two_keys_$1_$2_as_gnu_sort" two.out two-gnu.csv
done
rm -f two.out
printf 'id,k\r\n1,b\r\n2\r\n' > two-short.csv
check two_keys_name_the_short_line_of_the_file 255 console \
  '  need more comma line:3 \n' sh "$two" --header two-short.csv out.csv 1 1 A 2 1 A
check two_keys_refuse_the_input_as_output 255 console '  no good eql name\n' \
  sh "$two" two.csv ./two.csv 2 1 A 3 1 A
check two_keys_of_a_missing_input 255 console '  I/F=>missing.csv not found ' \
  sh "$two" missing.csv out.csv 2 1 A 3 1 A
check two_keys_into_a_missing_folder 255 console \
  "  O/F=>missing/out.csv can't open " sh "$two" two.csv missing/out.csv 2 1 A 3 1 A
check two_keys_need_eight_words 255 console \
  '  usage: sort-by-two.sh [--header] IN OUT POS1 LEN1 ORDER1 POS2 LEN2 ORDER2\n' \
  sh "$two" two.csv out.csv 2 1 A 3 1
check two_keys_refuse_a_bad_key_length 255 console '  too long key leng\n' \
  sh "$two" two.csv out.csv 2 1 A 3 0 A
check two_keys_of_an_empty_input 0 out.csv '' sh "$two" empty-z.csv out.csv 1 1 D 2 1 A
check two_keys_take_a_number_of_many_digits 255 console '  inv key nbr inf\n' \
  sh "$two" two.csv out.csv 2 1 A 99999999999999999999 1 A
check two_keys_take_leading_zeros 0 out.csv '' sh "$two" empty-z.csv out.csv 0001 01 D 2 1 A
if ls | grep '[.][0-9][0-9]*[.]' > /dev/null; then
  echo "FAILED two_keys: work files left"; ls; failed=1
fi

[ "$failed" -eq 0 ] && echo "examples_check: every case passed"
exit "$failed"
