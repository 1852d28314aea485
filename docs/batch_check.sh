#!/bin/sh
# Runs the .bat recipes of the Windows .zip at a cmd prompt under Wine:
# batch_check.sh LAUNCHER TOP WORK. TOP is the unpacked .zip's folder,
# with the .exe files and the .bat recipes; WORK a folder for the runs.
# Each case is one line: its name, the status and the bytes of the file
# it must leave (- for none), then the command, run in WORK as cmd /c
# runs it. The inputs are Shift_JIS with CR LF line ends and a Ctrl-Z.
set -u
launcher=$1 top=$2 work=$3
checks=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 2
failed=0
# The folder of the .zip as cmd names it: Wine's drive Z: is /.
windows_top=Z:$(printf '%s' "$top" | tr / '\\')

# Each case at a cmd prompt, with no work file left behind; check is in
# check_case.sh.
run_case() { $launcher cmd /c "$@" < /dev/null; }
after_case() {
  if ls | grep '[.][0-9][0-9]*[.]' > /dev/null; then
    echo "FAILED $name: work files left:"; ls | sed 's/^/    /'; failed=1
  fi
}
case_prefix='cmd /c '
. "$checks/check_case.sh"

two="$windows_top\\sort-by-two.bat"
copy="$windows_top\\sorted-copy.bat"
# 営業 and 開発 in Shift_JIS, as items of the keys
eigyo='\211\143\213\306' kaihatsu='\212\112\224\255'
printf "1,$kaihatsu,2\r\n2,$eigyo,1\r\n3,$kaihatsu,1\r\n4,$eigyo,2\r\n5,$kaihatsu,2\r\n\032x,y,z\r\n" > two.csv
check two_keys_ascending_and_ascending 0 out.csv \
  "2,$eigyo,1\r\n4,$eigyo,2\r\n3,$kaihatsu,1\r\n1,$kaihatsu,2\r\n5,$kaihatsu,2\r\n" \
  "$two" two.csv out.csv 2 4 A 3 1 A
check two_keys_ascending_and_descending 0 out.csv \
  "4,$eigyo,2\r\n2,$eigyo,1\r\n1,$kaihatsu,2\r\n5,$kaihatsu,2\r\n3,$kaihatsu,1\r\n" \
  "$two" two.csv out.csv 2 4 A 3 1 D
check two_keys_descending_and_ascending 0 out.csv \
  "3,$kaihatsu,1\r\n1,$kaihatsu,2\r\n5,$kaihatsu,2\r\n2,$eigyo,1\r\n4,$eigyo,2\r\n" \
  "$two" two.csv out.csv 2 4 D 3 1 A
check two_keys_descending_and_descending 0 out.csv \
  "1,$kaihatsu,2\r\n5,$kaihatsu,2\r\n3,$kaihatsu,1\r\n4,$eigyo,2\r\n2,$eigyo,1\r\n" \
  "$two" two.csv out.csv 2 4 D 3 1 D
printf '1,a\r\n2,b\r\n' > in-order.csv
check two_keys_of_lines_in_order_for_every_pass 0 out.csv '1,a\r\n2,b\r\n' \
  "$two" in-order.csv out.csv 1 1 A 2 1 A
printf "1,$eigyo,2\r\n2\r\n" > short.csv
check two_keys_name_the_short_line_of_the_input 255 out.csv - \
  "$two" short.csv out.csv 1 1 A 3 1 A
grep -q 'need more comma line:2 ' console ||
  { echo "FAILED two_keys_name_the_short_line_of_the_input:"; cat console; failed=1; }
check two_keys_of_a_missing_input 255 out.csv - \
  "$two" missing.csv out.csv 1 1 A 2 1 A
check two_keys_need_eight_words 255 out.csv - "$two" two.csv out.csv 1 1 A 2 1
check two_keys_refuse_the_input_as_output 255 two.csv \
  "1,$kaihatsu,2\r\n2,$eigyo,1\r\n3,$kaihatsu,1\r\n4,$eigyo,2\r\n5,$kaihatsu,2\r\n\032x,y,z\r\n" \
  "$two" two.csv .\\two.csv 1 1 A 2 1 A
printf 'old\r\n' > kept.csv
check two_keys_leave_the_output_as_it_was_on_a_failure 255 kept.csv 'old\r\n' \
  "$two" two.csv kept.csv 2 4 A 3 0 A
rm -f kept.csv

printf 'b,1\r\na,2\r\n' > unsorted.csv
check copy_of_a_wrong_key_word_removes_the_output_it_made 255 out.csv - \
  "$copy" unsorted.csv out.csv 0 1
printf 'old\r\n' > kept.csv
check copy_leaves_an_output_it_did_not_make 255 kept.csv 'old\r\n' \
  "$copy" kept.csv kept.csv 1 1
rm -f kept.csv

[ "$failed" -eq 0 ] && echo "batch_check: every case passed"
exit "$failed"
