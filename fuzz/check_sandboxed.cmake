# Fails when the sandboxed object calls a function that names a path or
# starts a process without going through sandbox.cc.
execute_process(COMMAND nm -u ${OBJECT} OUTPUT_VARIABLE undefined COMMAND_ERROR_IS_FATAL ANY)
foreach(call ${UNWRAPPED})
  if(undefined MATCHES "U ${call}\n")
    message(FATAL_ERROR "The project calls ${call}: add it to SANDBOXED_CALLS and sandbox.cc")
  endif()
endforeach()
