# Writes the command's completion scripts: cmake -DVELLIX=path/to/vellix
# -DOUT=folder -P completions.cmake.
file(MAKE_DIRECTORY ${OUT})
foreach(shell_file bash:vellix.bash zsh:_vellix fish:vellix.fish)
  string(REPLACE ":" ";" pair ${shell_file})
  list(GET pair 0 shell)
  list(GET pair 1 name)
  execute_process(COMMAND ${VELLIX} --completion ${shell}
    OUTPUT_FILE ${OUT}/${name}.new RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${VELLIX} --completion ${shell} failed: ${rc}")
  endif()
  file(RENAME ${OUT}/${name}.new ${OUT}/${name})
endforeach()
