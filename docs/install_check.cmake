# Run by the install test: cmake --install into PREFIX, check that every file
# landed where a user looks for it, then run each installed program once in a
# folder of its own and compare what it wrote.
cmake_minimum_required(VERSION 3.22)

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
include("${CMAKE_CURRENT_LIST_DIR}/run_each_program_once.cmake")
run_each_program_once("${PREFIX}/work" "${PREFIX}/${BINDIR}" "" "" "\n")

file(REMOVE_RECURSE "${PREFIX}")
