# Installs the build into a scratch prefix and checks that every program
# arrived with its manual page, beside the documentation.
# Run with -DBUILD_DIR, -DPREFIX, -DPROGRAMS (a list), -DBINDIR, -DMANDIR, -DDOCDIR.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed with ${status}")
endif()

set(expected ${DOCDIR}/README.md ${DOCDIR}/scripts.md ${DOCDIR}/examples/node/kelvane.cfg)
foreach(program IN LISTS PROGRAMS)
  list(APPEND expected ${BINDIR}/${program} ${MANDIR}/man1/${program}.1)
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${file})
    list(APPEND missing ${file})
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()
