# Run by the install test: cmake --install into PREFIX, check that every file
# landed where a user looks for it, then run each installed program once in a
# folder of its own and compare what it wrote, and the installed scripts of
# TABRIX.doc's section 9 on DOS files from another folder; and that each
# program's --help names where the guide and its page were installed.
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/shipped_files.cmake")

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
endforeach()
# Only what a user's prefix should hold: nothing for the package tools, such
# as lintian's overrides.
if(EXISTS "${PREFIX}/${DATAROOTDIR}/lintian")
  message(FATAL_ERROR "cmake --install wrote ${PREFIX}/${DATAROOTDIR}/lintian")
endif()
check_linux_documents("${PREFIX}" "${MANDIR}" "${DATAROOTDIR}/doc/tabrix" "${SOURCE_DIR}" "${PREFIX}/unzipped")

# One run of each installed program, in a folder of its own, with no input.
include("${CMAKE_CURRENT_LIST_DIR}/run_each_program_once.cmake")
run_each_program_once("${PREFIX}/work" "${PREFIX}/${BINDIR}" "" "" "\n")
# --help names the guide and the pages where this install put them, found
# from the folder the program was started from.
file(REAL_PATH "${PREFIX}" real_prefix)
check_help_places("${PREFIX}/work" "${PREFIX}/${BINDIR}" "" "" "${real_prefix}/${DATAROOTDIR}/doc/tabrix/TABRIX.doc"
  "${real_prefix}/${MANDIR}/man1" "\n")
check_japanese_help_places("${PREFIX}/work" "${PREFIX}/${BINDIR}"
  "${real_prefix}/${DATAROOTDIR}/doc/tabrix/TABRIX.ja.doc" "${real_prefix}/${MANDIR}/ja/man1")
check_example_scripts("${PREFIX}/${BINDIR}" "${PREFIX}/${DATAROOTDIR}/doc/tabrix/examples" "${PREFIX}/examples-work"
  "${SOURCE_DIR}")

file(REMOVE_RECURSE "${PREFIX}")
