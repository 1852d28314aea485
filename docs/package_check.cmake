# Run by the package tests: cpack makes the package of BUILD_DIR in WORK, the
# package is unpacked there (dpkg -x for the .deb, as an install into a root
# of its own; unzip for the .zip) and each program in it runs once on a small
# file. KIND is deb or zip; a zip's .exe files run under LAUNCHER (Wine), and
# their console lines end in CR LF.
cmake_minimum_required(VERSION 3.22)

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

include("${CMAKE_CURRENT_LIST_DIR}/run_each_program_once.cmake")
run_each_program_once("${WORK}/work" "${programs}" "${suffix}" "${launcher}" "${line_end}")

file(REMOVE_RECURSE "${WORK}")
