# cpack makes a .deb of what cmake --install lays out on Linux, and for the
# Windows build a .zip of the three programs with TABRIX.doc, the README and
# the manual pages as plain text.
set(CPACK_PACKAGE_NAME tabrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "tabrix maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sort and rearrange the items of comma-separated DOS text files")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)

if(BUILD_TESTING AND NOT WIN32)
  find_program(DPKG dpkg)
  if(DPKG)
    add_test(NAME deb_package_unpacks_and_each_program_runs
      COMMAND ${CMAKE_COMMAND} -D KIND=deb -D BUILD_DIR=${CMAKE_BINARY_DIR} -D WORK=${CMAKE_BINARY_DIR}/deb-check
        -P ${CMAKE_CURRENT_LIST_DIR}/package_check.cmake)
    set_tests_properties(deb_package_unpacks_and_each_program_runs PROPERTIES LABELS install)
  endif()
  # The Windows build's .zip, under the Wine session of the tests labelled
  # windows (see tests/CMakeLists.txt).
  find_program(WINE wine)
  if(TABRIX_WINDOWS_PROGRAMS AND WINE)
    add_test(NAME windows.zip_package_unpacks_and_each_program_runs
      COMMAND ${CMAKE_COMMAND} -D KIND=zip -D BUILD_DIR=${TABRIX_WINDOWS_PROGRAMS} -D WORK=${CMAKE_BINARY_DIR}/zip-check
        -D LAUNCHER=${WINE} -P ${CMAKE_CURRENT_LIST_DIR}/package_check.cmake)
    set_tests_properties(windows.zip_package_unpacks_and_each_program_runs PROPERTIES LABELS windows)
  endif()
endif()
