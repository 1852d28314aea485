# cmake --install puts the three tools in bin/, their manual pages in
# share/man/man1/ and TABRIX.doc in share/doc/tabrix/ under the prefix.
include(GNUInstallDirs)

# On Windows everything goes in one folder, the manual pages as plain text.
if(WIN32)
  find_program(GROFF groff REQUIRED)
  set(page_texts)
  foreach(program tabrix tabmix-swap tabmix-move)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${program}.txt
      COMMAND ${GROFF} -man -Tascii -P-cbou ${CMAKE_CURRENT_LIST_DIR}/${program}.1 > ${CMAKE_BINARY_DIR}/${program}.txt
      DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${program}.1 VERBATIM)
    list(APPEND page_texts ${CMAKE_BINARY_DIR}/${program}.txt)
  endforeach()
  add_custom_target(page_texts ALL DEPENDS ${page_texts})
  install(TARGETS tabrix tabmix-swap tabmix-move RUNTIME DESTINATION .)
  install(FILES ${page_texts} ${CMAKE_CURRENT_LIST_DIR}/../TABRIX.doc ${CMAKE_CURRENT_LIST_DIR}/../README.md
    DESTINATION .)
  return()
endif()

install(TARGETS tabrix tabmix-swap tabmix-move
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES
    ${CMAKE_CURRENT_LIST_DIR}/tabrix.1
    ${CMAKE_CURRENT_LIST_DIR}/tabmix-swap.1
    ${CMAKE_CURRENT_LIST_DIR}/tabmix-move.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../TABRIX.doc
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tabrix)

if(BUILD_TESTING)
  # Installs the built tree into a prefix of its own and runs each installed
  # program once on a small file.
  add_test(NAME install_puts_tools_pages_and_doc_under_the_prefix_and_they_run
    COMMAND ${CMAKE_COMMAND}
      -D BUILD_DIR=${CMAKE_BINARY_DIR}
      -D SOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}/..
      -D PREFIX=${CMAKE_BINARY_DIR}/install-check
      -D BINDIR=${CMAKE_INSTALL_BINDIR}
      -D MANDIR=${CMAKE_INSTALL_MANDIR}
      -D DATAROOTDIR=${CMAKE_INSTALL_DATAROOTDIR}
      -P ${CMAKE_CURRENT_LIST_DIR}/install_check.cmake)
endif()
