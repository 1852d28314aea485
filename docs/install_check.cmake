# Run by the install test: cmake --install into PREFIX, check that every file
# landed where a user looks for it, then run each installed program once in a
# folder of its own and compare what it wrote.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${log}")
endif()

foreach(program tabrix tabmix-swap tabmix-move)
  set(path "${PREFIX}/${BINDIR}/${program}")
  if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
    message(FATAL_ERROR "${path} was not installed")
  endif()
  file(READ "${SOURCE_DIR}/docs/${program}.1" source HEX)
  set(page "${PREFIX}/${MANDIR}/man1/${program}.1")
  if(NOT EXISTS "${page}")
    message(FATAL_ERROR "${page} was not installed")
  endif()
  file(READ "${page}" installed HEX)
  if(NOT installed STREQUAL source)
    message(FATAL_ERROR "${page} differs from docs/${program}.1")
  endif()
endforeach()
set(doc "${PREFIX}/${DATAROOTDIR}/doc/tabrix/TABRIX.doc")
if(NOT EXISTS "${doc}")
  message(FATAL_ERROR "${doc} was not installed")
endif()
file(READ "${SOURCE_DIR}/TABRIX.doc" source HEX)
file(READ "${doc}" installed HEX)
if(NOT installed STREQUAL source)
  message(FATAL_ERROR "${doc} differs from TABRIX.doc")
endif()

# One run of each installed program, in a folder of its own, with no input.
set(work "${PREFIX}/work")
file(MAKE_DIRECTORY "${work}")
file(WRITE "${work}/in.csv" "b,2\r\na,1\r\n")

function(run_installed program expected_console output expected_bytes)
  execute_process(COMMAND "${PREFIX}/${BINDIR}/${program}" ${ARGN}
    WORKING_DIRECTORY "${work}" INPUT_FILE /dev/null
    RESULT_VARIABLE status OUTPUT_VARIABLE console ERROR_VARIABLE errors)
  string(REGEX REPLACE "\\([0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\)" "(hh:mm:ss)" console "${console}")
  set(command "${program} ${ARGN}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${command}: exit status ${status}\n${console}${errors}")
  endif()
  if(NOT console STREQUAL expected_console OR NOT errors STREQUAL "")
    message(FATAL_ERROR "${command}: console\n[${console}]\nexpected\n[${expected_console}]\nerrors [${errors}]")
  endif()
  file(READ "${work}/${output}" written HEX)
  string(HEX "${expected_bytes}" expected)
  if(NOT written STREQUAL expected)
    message(FATAL_ERROR "${command}: ${output} holds ${written}, expected ${expected}")
  endif()
endfunction()

set(banner "  Tabrix -- sorts the lines of a CSV file by one item\n\n")
run_installed(tabrix
  "${banner}  store limit : 65000 (hh:mm:ss) \n  record count : 2 (hh:mm:ss) \n  2 records sorted (hh:mm:ss)\n"
  sorted.csv "a,1\r\nb,2\r\n"
  in.csv sorted.csv 1 1)
run_installed(tabmix-swap "" swapped.csv "2,b\r\n1,a\r\n" in.csv swapped.csv 1 2)
run_installed(tabmix-move "" moved.csv "2,b\r\n1,a\r\n" in.csv moved.csv 2 1)

file(REMOVE_RECURSE "${PREFIX}")
