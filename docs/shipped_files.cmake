# What the install and package tests check in the files they find laid out.

# Fails unless the file at path holds the bytes of expected_path.
function(expect_same_bytes path expected_path)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${path} is missing")
  endif()
  file(READ "${path}" got HEX)
  file(READ "${expected_path}" expected HEX)
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "${path} differs from ${expected_path}")
  endif()
endfunction()

# The manual pages gzipped in mandir/man1 and the Japanese ones in
# mandir/ja/man1, TABRIX.doc and TABRIX.ja.doc with the copyright, the
# changelog and the scripts of its section 9 in docdir, under root; each as
# the source has it. scratch is a folder for the unzipped pages.
function(check_linux_documents root mandir docdir source scratch)
  find_program(GZIP gzip REQUIRED)
  file(MAKE_DIRECTORY "${scratch}")
  file(MAKE_DIRECTORY "${scratch}/ja")
  foreach(page tabrix.1 tabmix-swap.1 tabmix-move.1 ja/tabrix.1 ja/tabmix-swap.1 ja/tabmix-move.1)
    get_filename_component(language "${page}" DIRECTORY)
    get_filename_component(name "${page}" NAME)
    if(language STREQUAL "")
      set(installed "man1/${name}")
    else()
      set(installed "${language}/man1/${name}")
    endif()
    set(path "${root}/${mandir}/${installed}.gz")
    execute_process(COMMAND "${GZIP}" -dc "${path}" OUTPUT_FILE "${scratch}/${page}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${path} is not a gzipped manual page")
    endif()
    expect_same_bytes("${scratch}/${page}" "${source}/docs/${page}")
  endforeach()
  execute_process(COMMAND "${GZIP}" -dc "${root}/${docdir}/changelog.gz" OUTPUT_FILE "${scratch}/changelog"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${root}/${docdir}/changelog.gz is not gzipped")
  endif()
  expect_same_bytes("${scratch}/changelog" "${source}/docs/changelog")
  expect_same_bytes("${root}/${docdir}/TABRIX.doc" "${source}/TABRIX.doc")
  expect_same_bytes("${root}/${docdir}/TABRIX.ja.doc" "${source}/TABRIX.ja.doc")
  expect_same_bytes("${root}/${docdir}/copyright" "${source}/docs/copyright")
  foreach(script sorted-copy.sh sort-big.sh check-items.sh sort-by-two.sh)
    expect_same_bytes("${root}/${docdir}/examples/${script}" "${source}/docs/examples/${script}")
  endforeach()
endfunction()

# The example scripts in examples run as installed, with the programs of
# programs first on PATH, from a folder of their own (docs/examples_check.sh).
function(check_example_scripts programs examples work source)
  execute_process(COMMAND sh "${source}/docs/examples_check.sh" "${programs}" "${examples}" "${work}"
    INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the example scripts in ${examples} failed:\n${log}")
  endif()
  file(REMOVE_RECURSE "${work}")
endfunction()
