# cpack makes a .deb of what cmake --install lays out on Linux, and for the
# Windows build a .zip of the three programs with the texts a Windows user
# opens (see CMakeLists.txt). The programs are stripped; each package is
# written with a SHA-256 file beside it (NAME.sha256, as sha256sum -c reads).
set(CPACK_PACKAGE_NAME tabrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# A name and an address, as Debian's Maintainer field must be.
set(TABRIX_MAINTAINER "tabrix maintainers <maintainers@tabrix.example>" CACHE STRING
  "The packages' maintainer: a name and an e-mail address")
set(CPACK_PACKAGE_CONTACT "${TABRIX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sort and rearrange the items of comma-separated DOS text files")
# The extended description, one line of the control file to a line here.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Three small command-line tools for comma-separated text files in the DOS"
  "text format, where lines end in CR LF or LF and a Ctrl-Z ends the input."
  "tabrix sorts the lines of a file by one item, taken as a fixed-width key"
  "of bytes, in ascending or descending order; it keeps only a small key and"
  "the file offset of each line in memory, and sorts up to 65000 lines."
  "tabmix-swap exchanges two items in every line, and tabmix-move moves one"
  "item to another place. Items are split at every comma, with no quoting."
  "Shift_JIS and other double-byte text passes through byte for byte."
  ""
  "TABRIX.doc, in /usr/share/doc/tabrix, is the full guide, with worked"
  "examples and the scripts of its recipes in its examples folder;"
  "TABRIX.ja.doc beside it is the same guide in Japanese, and the manual"
  "pages come in English and in Japanese.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TABRIX_MAINTAINER}")
  # Depends is what the programs link, as dpkg-shlibdeps finds it.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)

if(BUILD_TESTING AND NOT WIN32)
  find_program(DPKG dpkg)
  if(DPKG)
    add_test(NAME deb_package_passes_lintian_unpacks_and_each_program_and_script_runs
      COMMAND ${CMAKE_COMMAND} -D KIND=deb -D BUILD_DIR=${CMAKE_BINARY_DIR} -D WORK=${CMAKE_BINARY_DIR}/deb-check
        -D SOURCE_DIR=${PROJECT_SOURCE_DIR} -D HARDENED=${tabrix_hardened}
        -P ${CMAKE_CURRENT_LIST_DIR}/package_check.cmake)
    set_tests_properties(deb_package_passes_lintian_unpacks_and_each_program_and_script_runs PROPERTIES LABELS install)
  endif()
  # The Windows build's .zip, under the Wine session of the tests labelled
  # windows (see tests/CMakeLists.txt).
  find_program(WINE wine)
  if(TABRIX_WINDOWS_PROGRAMS AND WINE)
    add_test(NAME windows.zip_package_opens_as_windows_texts_and_each_program_and_script_runs
      COMMAND ${CMAKE_COMMAND} -D KIND=zip -D BUILD_DIR=${TABRIX_WINDOWS_PROGRAMS} -D WORK=${CMAKE_BINARY_DIR}/zip-check
        -D LAUNCHER=${WINE} -D SOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/package_check.cmake)
    set_tests_properties(windows.zip_package_opens_as_windows_texts_and_each_program_and_script_runs PROPERTIES LABELS windows)
  endif()
endif()
