# Fails when the sandboxed object calls a function that names a path or
# starts a process without going through sandbox.cc, or when the script
# engine's jump no longer goes there (its name or arguments changed).
execute_process(COMMAND nm -u ${OBJECT} OUTPUT_VARIABLE undefined COMMAND_ERROR_IS_FATAL ANY)
foreach(call ${UNWRAPPED})
  if(undefined MATCHES "U ${call}\n")
    message(FATAL_ERROR "The project calls ${call}: add it to SANDBOXED_CALLS and sandbox.cc")
  endif()
endforeach()
string(FIND "${undefined}" "U __wrap_${JUMP}\n" jumpWrapped)
if(jumpWrapped EQUAL -1)
  message(FATAL_ERROR "The script engine's jump is not ${JUMP}: update JUMP_CALL and sandbox.cc")
endif()
