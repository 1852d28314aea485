# Run by the package tests: cpack makes the package of BUILD_DIR in WORK, the
# package is unpacked there (dpkg -x for the .deb, as an install into a root
# of its own; unzip for the .zip) and each program in it runs once on a small
# file. KIND is deb or zip; a zip's .exe files run under LAUNCHER (Wine), and
# their console lines end in CR LF.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND cpack --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK}/package"
  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed (${status}):\n${log}")
endif()
file(GLOB packages "${WORK}/package/*.${KIND}")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} .${KIND} files:\n${log}")
endif()

set(root "${WORK}/root")
file(MAKE_DIRECTORY "${root}")
if(KIND STREQUAL "deb")
  execute_process(COMMAND dpkg -x "${packages}" "${root}" RESULT_VARIABLE status ERROR_VARIABLE log)
  set(programs "${root}/usr/bin")
  set(suffix "")
  set(launcher "")
  set(line_end "\n")
  set(documents usr/share/doc/tabrix/TABRIX.doc usr/share/man/man1/tabrix.1 usr/share/man/man1/tabmix-swap.1
    usr/share/man/man1/tabmix-move.1)
else()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${packages}" WORKING_DIRECTORY "${root}"
    RESULT_VARIABLE status ERROR_VARIABLE log)
  file(GLOB programs "${root}/tabrix-*")
  set(suffix ".exe")
  set(launcher "${LAUNCHER}")
  set(line_end "\r\n")
  file(RELATIVE_PATH top "${root}" "${programs}")
  set(documents ${top}/TABRIX.doc ${top}/README.md ${top}/tabrix.txt ${top}/tabmix-swap.txt ${top}/tabmix-move.txt)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "unpacking ${packages} failed (${status}):\n${log}")
endif()
foreach(document ${documents})
  if(NOT EXISTS "${root}/${document}")
    message(FATAL_ERROR "${document} is not in ${packages}")
  endif()
endforeach()

set(work "${WORK}/work")
file(MAKE_DIRECTORY "${work}")
file(WRITE "${work}/in.csv" "b,2\r\na,1\r\n")

function(run_packaged program expected_console output expected_bytes)
  execute_process(COMMAND ${launcher} "${programs}/${program}${suffix}" ${ARGN}
    WORKING_DIRECTORY "${work}" INPUT_FILE /dev/null
    RESULT_VARIABLE status OUTPUT_FILE "${WORK}/console" ERROR_VARIABLE errors)
  # Compared as hex: execute_process and a plain file(READ) both take the CR
  # out of a CR LF.
  file(READ "${WORK}/console" console HEX)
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
  file(READ "${work}/${output}" written HEX)
  string(HEX "${expected_bytes}" expected)
  if(NOT written STREQUAL expected)
    message(FATAL_ERROR "${command}: ${output} holds ${written}, expected ${expected}")
  endif()
endfunction()

set(banner "  Tabrix -- sorts the lines of a CSV file by one item\n\n")
run_packaged(tabrix
  "${banner}  store limit : 65000 (hh:mm:ss) \n  record count : 2 (hh:mm:ss) \n  2 records sorted (hh:mm:ss)\n"
  sorted.csv "a,1\r\nb,2\r\n"
  in.csv sorted.csv 1 1)
run_packaged(tabmix-swap "" swapped.csv "2,b\r\n1,a\r\n" in.csv swapped.csv 1 2)
run_packaged(tabmix-move "" moved.csv "2,b\r\n1,a\r\n" in.csv moved.csv 2 1)

file(REMOVE_RECURSE "${WORK}")
