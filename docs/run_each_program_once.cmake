# Shared by the install and package tests: each of the three programs, found
# in PROGRAMS with SUFFIX and started by LAUNCHER (empty, or Wine), runs once
# on a small file in the folder WORK_FOLDER; its console (lines ending in
# LINE_END), status and output are compared.
function(run_each_program_once work_folder programs suffix launcher line_end)
  file(MAKE_DIRECTORY "${work_folder}")
  file(WRITE "${work_folder}/in.csv" "b,2\r\na,1\r\n")
  set(banner "  Tabrix -- sorts the lines of a CSV file by one item\n\n")
  run_program_once(tabrix
    "${banner}  store limit : 65000 (hh:mm:ss) \n  record count : 2 (hh:mm:ss) \n  2 records sorted (hh:mm:ss)\n"
    sorted.csv "a,1\r\nb,2\r\n"
    in.csv sorted.csv 1 1)
  run_program_once(tabmix-swap "" swapped.csv "2,b\r\n1,a\r\n" in.csv swapped.csv 1 2)
  run_program_once(tabmix-move "" moved.csv "2,b\r\n1,a\r\n" in.csv moved.csv 2 1)
endfunction()

# Reads the variables of run_each_program_once, its caller.
function(run_program_once program expected_console output expected_bytes)
  execute_process(COMMAND ${launcher} "${programs}/${program}${suffix}" ${ARGN}
    WORKING_DIRECTORY "${work_folder}" INPUT_FILE /dev/null
    RESULT_VARIABLE status OUTPUT_FILE "${work_folder}/../console" ERROR_VARIABLE errors)
  # Compared as hex: execute_process and a plain file(READ) both take the CR
  # out of a CR LF.
  file(READ "${work_folder}/../console" console HEX)
  string(REGEX REPLACE "283[0-9]3[0-9]3a3[0-9]3[0-9]3a3[0-9]3[0-9]29" "(time)" console "${console}")
  string(REPLACE "(hh:mm:ss)" "(time)" expected_console "${expected_console}")
  string(REPLACE "\n" "${line_end}" expected_console "${expected_console}")
  string(HEX "${expected_console}" expected_console)
  string(REPLACE "2874696d6529" "(time)" expected_console "${expected_console}")
  set(command "${program}${suffix} ${ARGN}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${command}: exit status ${status}\n${errors}")
  endif()
  if(NOT console STREQUAL expected_console OR NOT errors STREQUAL "")
    message(FATAL_ERROR "${command}: console in hex\n[${console}]\nexpected\n[${expected_console}]\nerrors [${errors}]")
  endif()
  file(READ "${work_folder}/${output}" written HEX)
  string(HEX "${expected_bytes}" expected)
  if(NOT written STREQUAL expected)
    message(FATAL_ERROR "${command}: ${output} holds ${written}, expected ${expected}")
  endif()
endfunction()

# Each program of PROGRAMS (with SUFFIX, started by LAUNCHER) given --help in
# WORK_FOLDER: its synopsis must end with the guide's place GUIDE and, when
# PAGES is not empty, the line of its manual page in the folder PAGES, as it
# finds them from its own folder; console lines end in LINE_END.
# The console of PROGRAM --help, started through the words after expected
# (a launcher, or an env that sets the language), ends with the bytes whose
# hex is expected, with status 0 and nothing on the standard error.
function(expect_help_ending work_folder program expected)
  execute_process(COMMAND ${ARGN} "${program}" --help
    WORKING_DIRECTORY "${work_folder}" INPUT_FILE /dev/null
    RESULT_VARIABLE status OUTPUT_FILE "${work_folder}/../console" ERROR_VARIABLE errors)
  file(READ "${work_folder}/../console" console HEX)
  string(LENGTH "${console}" console_length)
  string(LENGTH "${expected}" expected_length)
  set(tail "")
  if(console_length GREATER_EQUAL expected_length)
    math(EXPR from "${console_length} - ${expected_length}")
    string(SUBSTRING "${console}" ${from} -1 tail)
  endif()
  if(NOT status EQUAL 0 OR NOT tail STREQUAL expected OR NOT errors STREQUAL "")
    message(FATAL_ERROR "${program} --help: exit status ${status}, console in hex\n[${console}]\n"
      "expected to end with\n[${expected}]\nerrors [${errors}]")
  endif()
endfunction()

function(check_help_places work_folder programs suffix launcher guide pages line_end)
  file(MAKE_DIRECTORY "${work_folder}")
  foreach(program tabrix tabmix-swap tabmix-move)
    set(expected "    TABRIX.doc tells the rest: ${guide}\n")
    if(NOT pages STREQUAL "")
      string(APPEND expected "    \"man ${program}\" shows its manual page, installed in ${pages}\n")
    endif()
    string(REPLACE "\n" "${line_end}" expected "${expected}")
    string(HEX "${expected}" expected)
    expect_help_ending("${work_folder}" "${programs}/${program}${suffix}" "${expected}" ${launcher})
  endforeach()
endfunction()

# The same in Japanese on Linux, through a pipe and so in Shift_JIS: guide is
# the installed TABRIX.ja.doc and pages the folder of the Japanese pages.
function(check_japanese_help_places work_folder programs guide pages)
  file(MAKE_DIRECTORY "${work_folder}")
  # "    詳しくは TABRIX.ja.doc にあります: " and
  # " でマニュアルページが読めます。インストール先: " in Shift_JIS.
  set(guide_at "202020208fda82b582ad82cd205441425249582e6a612e646f632082c982a082e882dc82b73a20")
  set(page_at "2082c5837d836a83858341838b8379815b835782aa93c782df82dc82b781428343839383588367815b838b90e63a20")
  string(HEX "${guide}" guide_hex)
  string(HEX "${pages}" pages_hex)
  foreach(program tabrix tabmix-swap tabmix-move)
    string(HEX "    \"man -L ja ${program}\"" man_words)
    expect_help_ending("${work_folder}" "${programs}/${program}"
      "${guide_at}${guide_hex}0a${man_words}${page_at}${pages_hex}0a" "${CMAKE_COMMAND}" -E env LC_ALL=ja_JP.UTF-8)
  endforeach()
endfunction()
