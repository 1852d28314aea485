# Run by the package tests: cpack makes the package of BUILD_DIR in WORK, with
# its SHA-256 file beside it, and the package is unpacked there (dpkg -x for
# the .deb, as an install into a root of its own; the .zip as a Windows user
# unpacks it). Every file must be in it as its source has it, each program in
# it runs once on a small file and the scripts of TABRIX.doc's section 9 run
# on DOS files. lintian -I --pedantic must find nothing in the .deb (but the
# hardening that a build without it on purpose lacks, HARDENED OFF). The
# .zip's texts must be what Notepad opens right (UTF-8 with a byte order
# mark, CR LF line ends), its programs stripped, no two of its names equal
# when case is ignored and no file in it twice; the .bat recipes must work at
# a cmd prompt (the doc test runs the commands of its README.txt). KIND is
# deb or zip; a zip's .exe files run under LAUNCHER (Wine), and their console
# lines end in CR LF. SOURCE_DIR is the project's source.
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/shipped_files.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/run_each_program_once.cmake")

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

# The checksum file, as "sha256sum -c" reads it.
get_filename_component(package_name "${packages}" NAME)
if(NOT EXISTS "${packages}.sha256")
  message(FATAL_ERROR "no ${package_name}.sha256 beside ${packages}")
endif()
file(READ "${packages}.sha256" listed)
file(SHA256 "${packages}" sum)
if(NOT listed STREQUAL "${sum}  ${package_name}\n")
  message(FATAL_ERROR "${package_name}.sha256 holds [${listed}], the package's SHA-256 is ${sum}")
endif()

set(root "${WORK}/root")
file(MAKE_DIRECTORY "${root}")
if(KIND STREQUAL "deb")
  execute_process(COMMAND dpkg -x "${packages}" "${root}" RESULT_VARIABLE status ERROR_VARIABLE log)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "unpacking ${packages} failed (${status}):\n${log}")
  endif()
  find_program(LINTIAN lintian)
  if(NOT LINTIAN)
    message(FATAL_ERROR "lintian is needed to check the .deb (.ci/run installs it)")
  endif()
  # Every tag counts, the informational and pedantic ones too; only lintian's
  # own notes (N:) may be printed. A build that is not hardened on purpose
  # (the sanitizers', a debugging one) lacks what the hardening tags ask.
  execute_process(COMMAND "${LINTIAN}" -I --pedantic "${packages}" INPUT_FILE /dev/null
    RESULT_VARIABLE status OUTPUT_VARIABLE tags ERROR_VARIABLE log)
  string(REGEX REPLACE "(^|\n)N: [^\n]*" "" faults "${tags}")
  if(NOT HARDENED)
    string(REGEX REPLACE "(^|\n)I: [^ ]+ hardening-[^\n]*" "" faults "${faults}")
  endif()
  string(STRIP "${faults}" faults)
  if(NOT faults STREQUAL "" OR NOT status EQUAL 0)
    message(FATAL_ERROR "lintian (status ${status}) on ${package_name}:\n${tags}\n${log}")
  endif()
  check_linux_documents("${root}" usr/share/man usr/share/doc/tabrix "${SOURCE_DIR}" "${WORK}/unzipped")
  run_each_program_once("${WORK}/work" "${root}/usr/bin" "" "" "\n")
  file(REAL_PATH "${root}" real_root)
  check_help_places("${WORK}/work" "${root}/usr/bin" "" "" "${real_root}/usr/share/doc/tabrix/TABRIX.doc"
    "${real_root}/usr/share/man/man1" "\n")
  check_japanese_help_places("${WORK}/work" "${root}/usr/bin" "${real_root}/usr/share/doc/tabrix/TABRIX.ja.doc"
    "${real_root}/usr/share/man/ja/man1")
  check_example_scripts("${root}/usr/bin" "${root}/usr/share/doc/tabrix/examples" "${WORK}/examples"
    "${SOURCE_DIR}")
  file(REMOVE_RECURSE "${WORK}")
  return()
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${packages}" WORKING_DIRECTORY "${root}"
  RESULT_VARIABLE status ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "unpacking ${packages} failed (${status}):\n${log}")
endif()
file(GLOB top "${root}/tabrix-*")
string(ASCII 26 ctrl_z)

# Windows names ignore case: two names of the .zip that differ only in it
# would be one file once unpacked or copied into a folder there, the later
# one overwriting the other. And a file that is there twice under two names
# is a file too many.
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${packages}" RESULT_VARIABLE status
  OUTPUT_VARIABLE listing ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "listing ${packages} failed (${status}):\n${log}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" entries "${listing}")
list(LENGTH entries entry_count)
if(entry_count LESS 10)
  message(FATAL_ERROR "${package_name} lists only ${entry_count} names:\n${listing}")
endif()
set(seen_names)
set(seen_sums)
set(sum "-")
foreach(entry ${entries})
  string(REGEX REPLACE "/$" "" entry "${entry}")
  string(TOLOWER "${entry}" folded)
  if(folded IN_LIST seen_names)
    message(FATAL_ERROR "${package_name} holds two names equal when case is ignored: ${entry}\n${listing}")
  endif()
  list(APPEND seen_names "${folded}")
  if(NOT IS_DIRECTORY "${root}/${entry}")
    file(SHA256 "${root}/${entry}" sum)
    list(FIND seen_sums "${sum}" twin)
    if(NOT twin EQUAL -1)
      list(GET entries ${twin} first)
      message(FATAL_ERROR "${package_name} holds the same bytes twice: ${first} and ${entry}")
    endif()
  endif()
  # One place for each entry, so that a twin's place names its entry.
  list(APPEND seen_sums "${sum}")
  set(sum "-")
endforeach()

# A text of the .zip as windows_text.cmake makes it from its source.
function(expect_windows_text name source bom)
  execute_process(COMMAND "${CMAKE_COMMAND}" -D IN=${source} -D OUT=${WORK}/expected/${name} -D BOM=${bom}
    -P "${CMAKE_CURRENT_LIST_DIR}/windows_text.cmake")
  expect_same_bytes("${top}/${name}" "${WORK}/expected/${name}")
endfunction()
expect_windows_text(TABRIX.doc "${SOURCE_DIR}/TABRIX.doc" ON)
expect_windows_text(TABRIX.ja.doc "${SOURCE_DIR}/TABRIX.ja.doc" ON)
expect_windows_text(README.txt "${SOURCE_DIR}/docs/README-windows.txt" ON)
expect_windows_text(README.ja.txt "${SOURCE_DIR}/docs/README-windows.ja.txt" ON)
foreach(batch sorted-copy.bat sort-by-two.bat)
  expect_windows_text(${batch} "${SOURCE_DIR}/docs/examples/${batch}" OFF)
endforeach()
expect_same_bytes("${top}/members.csv" "${SOURCE_DIR}/samples/members.csv")
foreach(script sorted-copy.sh sort-big.sh check-items.sh sort-by-two.sh)
  expect_same_bytes("${top}/examples/${script}" "${SOURCE_DIR}/docs/examples/${script}")
endforeach()
# Every text to read begins with the mark and ends each line in CR LF. Read
# as hex, one byte to a pair: a plain read drops the CR of a CR LF.
foreach(text TABRIX.doc TABRIX.ja.doc README.txt README.ja.txt tabrix.txt tabmix-swap.txt tabmix-move.txt)
  file(READ "${top}/${text}" bytes HEX)
  string(REGEX REPLACE "(..)" "\\1 " pairs "${bytes}")
  string(REPLACE "0d 0a " "" without_cr_lf "${pairs}")
  string(REGEX MATCH "(^| )0a " bare_lf "${without_cr_lf}")
  if(NOT pairs MATCHES "^ef bb bf " OR NOT bare_lf STREQUAL "" OR NOT pairs MATCHES "0d 0a $")
    message(FATAL_ERROR "${text} is not UTF-8 with a byte order mark and CR LF line ends")
  endif()
endforeach()
# Stripped: no debugging section and no symbol table are left.
foreach(program tabrix tabmix-swap tabmix-move)
  file(STRINGS "${top}/${program}.exe" debugging REGEX "^\\.debug_")
  if(debugging)
    message(FATAL_ERROR "${program}.exe is not stripped: ${debugging}")
  endif()
endforeach()

run_each_program_once("${WORK}/work" "${top}" ".exe" "${LAUNCHER}" "\r\n")
# Wine shows the Linux side as drive Z:; the guide is the TABRIX.doc beside
# the programs, and no manual page is named.
file(REAL_PATH "${top}" real_top)
string(REPLACE "/" "\\" guide_beside "Z:${real_top}/TABRIX.doc")
check_help_places("${WORK}/work" "${top}" ".exe" "${LAUNCHER}" "${guide_beside}" "" "\r\n")

# sorted-copy.bat at a cmd prompt, its status the cmd's; in the folder of the
# .zip, and from another folder through its path, where only the tabrix.exe
# beside it can be run.
function(run_batch name folder expected_status output expected_bytes)
  execute_process(COMMAND ${LAUNCHER} cmd /c ${ARGN} WORKING_DIRECTORY "${folder}" INPUT_FILE /dev/null
    RESULT_VARIABLE status OUTPUT_VARIABLE console ERROR_VARIABLE console)
  if(NOT status EQUAL expected_status)
    message(FATAL_ERROR "${name}: cmd /c ${ARGN}: status ${status}, expected ${expected_status}\n${console}")
  endif()
  if(NOT expected_bytes STREQUAL "-")
    file(READ "${folder}/${output}" written HEX)
    string(HEX "${expected_bytes}" expected)
    if(NOT written STREQUAL expected)
      message(FATAL_ERROR "${name}: ${output} holds ${written}, expected ${expected}\n${console}")
    endif()
  elseif(EXISTS "${folder}/${output}")
    message(FATAL_ERROR "${name}: ${output} was made")
  endif()
endfunction()
file(WRITE "${top}/sorted.csv" "a,1\r\nb,2\nc,3${ctrl_z}z,0\r\n")
file(WRITE "${top}/unsorted.csv" "b,1\r\na,2\r\n")
run_batch(an_input_in_order_is_copied_up_to_its_ctrl_z "${top}" 0 copied.csv "a,1\r\nb,2\nc,3"
  sorted-copy.bat sorted.csv copied.csv 1 1)
run_batch(an_input_out_of_order_is_sorted "${top}" 0 sorted-out.csv "a,2\r\nb,1\r\n"
  sorted-copy.bat unsorted.csv sorted-out.csv 1 1)
run_batch(an_error_of_tabrix_is_passed_on "${top}" 255 missing-out.csv - sorted-copy.bat missing.csv missing-out.csv 1 1)
run_batch(a_wrong_key_word_is_passed_on "${top}" 255 bad-key.csv - sorted-copy.bat sorted.csv bad-key.csv 0 1)
file(MAKE_DIRECTORY "${WORK}/elsewhere")
file(WRITE "${WORK}/elsewhere/in.csv" "x,1\r\ny,2\r\n${ctrl_z}")
string(REPLACE "/" "\\" batch_path "Z:${top}/sorted-copy.bat")
run_batch(the_script_runs_from_another_folder "${WORK}/elsewhere" 0 out.csv "x,1\r\ny,2\r\n"
  "${batch_path}" in.csv out.csv 1 1)
# The other .bat recipes, and more cases of sorted-copy.bat, from another
# folder on Shift_JIS files (docs/batch_check.sh).
execute_process(COMMAND sh "${SOURCE_DIR}/docs/batch_check.sh" "${LAUNCHER}" "${top}" "${WORK}/batches"
  INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the .bat recipes failed under cmd:\n${log}")
endif()

# The scripts of the examples folder in a Unix shell, with the .exe files.
file(MAKE_DIRECTORY "${WORK}/bin")
foreach(program tabrix tabmix-swap tabmix-move)
  file(WRITE "${WORK}/bin/${program}" "#!/bin/sh\nexec ${LAUNCHER} '${top}/${program}.exe' \"$@\"\n")
  file(CHMOD "${WORK}/bin/${program}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
check_example_scripts("${WORK}/bin" "${top}/examples" "${WORK}/examples" "${SOURCE_DIR}")

file(REMOVE_RECURSE "${WORK}")
