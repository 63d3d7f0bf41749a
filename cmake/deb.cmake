# The Debian package (tools/build-deb): CPack's DEB generator over the
# install rules of install.cmake, plus what only a package carries (the
# systemd units, the logrotate snippet, compressed manual pages, the
# changelog and copyright). CPack rather than a debian/ folder: the build
# stays described once, in CMake, with no debhelper and no second version
# number in a debian/changelog; dpkg-shlibdeps still finds the dependencies.

# The package's version is the programs' own: "3.06" of "3.06/i586-...".
file(STRINGS ${PROJECT_SOURCE_DIR}/common/version.h version_line REGEX "kTrackerVersion")
if(NOT version_line MATCHES "\"([0-9][0-9.]*)/")
  message(FATAL_ERROR "no version number in common/version.h")
endif()
set(KELVANE_VERSION ${CMAKE_MATCH_1})

set(deb_dir ${PROJECT_BINARY_DIR}/deb-files)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog
               @ONLY)

# Debian wants manual pages and the changelog compressed, without a time
# stamp; `cmake --install` keeps the plain pages.
function(deb_compressed_copy file)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${deb_dir}/${name}.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${file} ${deb_dir}/${name}
                     COMMAND gzip -9nf ${deb_dir}/${name}
                     DEPENDS ${file} VERBATIM)
endfunction()
foreach(page IN LISTS kelvane_man_pages)
  deb_compressed_copy(${page})
  get_filename_component(name ${page} NAME)
  list(APPEND deb_man_pages ${deb_dir}/${name}.gz)
endforeach()
deb_compressed_copy(${PROJECT_BINARY_DIR}/packaging/changelog)
add_custom_target(deb_files ALL DEPENDS ${deb_man_pages} ${deb_dir}/changelog.gz)

# What only the package carries: the component deb, which a plain
# `cmake --install` leaves out.
install(FILES ${deb_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${deb_dir}/changelog.gz packaging/copyright DESTINATION ${kelvane_doc_dir}
        COMPONENT deb EXCLUDE_FROM_ALL)
# Debian 12 keeps packaged units in /lib/systemd/system (lintian, debhelper).
install(FILES packaging/kelvane.service packaging/kelvane.timer
              packaging/kelvane@.service packaging/kelvane@.timer
        DESTINATION /lib/systemd/system COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES packaging/kelvane.logrotate DESTINATION /etc/logrotate.d RENAME kelvane
        COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvane)
set(CPACK_PACKAGE_VERSION ${KELVANE_VERSION})
set(CPACK_PACKAGE_CONTACT "Kelvane maintainers <maintainers@kelvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "netmail tracker for FidoNet-technology nodes")
set(CPACK_PACKAGE_DESCRIPTION
    "Kelvane works beside a node's mailer and tosser: it scans the netmail\n"
    "directory of stored messages, checks their addresses against a compiled\n"
    "nodelist index, finds duplicates and routing loops, and runs the\n"
    "operator's scripts over each message: bounce, forward, copy, move or\n"
    "delete it, pack it into a binkley-style outbound, post into JAM bases.\n"
    "It comes with a nodelist compiler, a full-screen setup program, a\n"
    "script checker and a viewer of its files, and with systemd units that\n"
    "run the tracker every 5 minutes once enabled.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/conffiles
    ${PROJECT_SOURCE_DIR}/packaging/postinst
    ${PROJECT_SOURCE_DIR}/packaging/prerm
    ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The plain install less its plain manual pages, then the package's own files.
set(CPACK_INSTALL_CMAKE_PROJECTS
    ${PROJECT_BINARY_DIR} Kelvane Unspecified /
    ${PROJECT_BINARY_DIR} Kelvane deb /)
include(CPack)

if(KELVANE_TESTS)
  set(deb_check ${PROJECT_SOURCE_DIR}/tests/deb/check-package)
  add_test(NAME deb_package_build
           COMMAND ${deb_check} build ${PROJECT_BINARY_DIR} ${KELVANE_VERSION} ${CMAKE_CPACK_COMMAND})
  set_tests_properties(deb_package_build PROPERTIES FIXTURES_SETUP deb_package SKIP_RETURN_CODE 77)
  foreach(check contents programs lintian units logrotate)
    add_test(NAME deb_package_${check}
             COMMAND ${deb_check} ${check} ${PROJECT_BINARY_DIR} ${KELVANE_VERSION}
                     ${CMAKE_CPACK_COMMAND})
    set_tests_properties(deb_package_${check} PROPERTIES FIXTURES_REQUIRED deb_package
                         SKIP_RETURN_CODE 77)
  endforeach()
endif()
