# Writes the build-info header. Run as a script (cmake -P) at configure time and on
# every build, so a new commit reaches both programs; configure_file leaves the file
# untouched when nothing changed, so an unchanged revision recompiles nothing.
# Inputs: SOURCE_DIR, TEMPLATE, OUTPUT, TRV_VERSION, TRV_RUNTIME.
set(TRV_SOURCE_COMMIT "0000000000000000000000000000000000000000")
find_program(TRV_GIT git)
if(TRV_GIT)
  execute_process(COMMAND ${TRV_GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel HEAD
                  RESULT_VARIABLE git_status OUTPUT_VARIABLE git_output ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(git_status EQUAL 0)
    string(REPLACE "\n" ";" git_lines "${git_output}")
    list(LENGTH git_lines git_line_count)
    if(git_line_count EQUAL 2)
      list(GET git_lines 0 git_top)
      list(GET git_lines 1 git_head)
      file(REAL_PATH "${git_top}" git_top)
      file(REAL_PATH "${SOURCE_DIR}" source_real)
      # Only the project's own checkout counts, not a repository the sources sit in.
      if(git_top STREQUAL source_real AND git_head MATCHES "^[0-9a-f]+$")
        string(LENGTH "${git_head}" head_length)
        if(head_length EQUAL 40)
          set(TRV_SOURCE_COMMIT "${git_head}")
        endif()
      endif()
    endif()
  endif()
endif()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
