# What `cmake --install build --prefix <dir>` puts under the prefix: the
# programs, their manual pages, and the operator's documentation with the
# sample node.
include(GNUInstallDirs)

install(TARGETS kelvane kelnlc keljoin kelcheck RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kelsetup)
  install(TARGETS kelsetup RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

file(GLOB kelvane_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
install(FILES ${kelvane_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(kelvane_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelvane)
install(FILES README.md DESTINATION ${kelvane_doc_dir})
install(DIRECTORY docs/ DESTINATION ${kelvane_doc_dir})
install(DIRECTORY examples DESTINATION ${kelvane_doc_dir})
