# What `cmake --install build --prefix <dir>` puts under the prefix: the
# programs, their manual pages, and the operator's documentation with the
# sample node.
include(GNUInstallDirs)

set(kelvane_programs kelvane kelnlc keljoin kelsetup kelcheck keldump)
install(TARGETS ${kelvane_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

file(GLOB kelvane_man_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
install(FILES ${kelvane_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT man)

set(kelvane_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelvane)
install(FILES README.md DESTINATION ${kelvane_doc_dir})
install(DIRECTORY docs/ DESTINATION ${kelvane_doc_dir})
install(DIRECTORY examples DESTINATION ${kelvane_doc_dir})

if(KELVANE_TESTS)
  add_test(NAME install_layout
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
                   -DPREFIX=${PROJECT_BINARY_DIR}/install-check "-DPROGRAMS=${kelvane_programs}"
                   -DBINDIR=${CMAKE_INSTALL_BINDIR} -DMANDIR=${CMAKE_INSTALL_MANDIR}
                   -DDOCDIR=${kelvane_doc_dir}
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_install.cmake)
endif()
