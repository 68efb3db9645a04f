# Installs the build into a scratch prefix and checks that the desktop program and the
# worker land side by side and that the installed worker runs.
# Usage: cmake -DBUILD_DIR=<build> -DPREFIX=<scratch> -P scripts/check-install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()
foreach(program trevamorix-desktop kerfwork)
  if(NOT EXISTS "${PREFIX}/bin/${program}")
    message(FATAL_ERROR "${program} is not installed in ${PREFIX}/bin")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/kerfwork" RESULT_VARIABLE status ERROR_VARIABLE err)
file(REMOVE_RECURSE "${PREFIX}")
if(NOT status EQUAL 1 OR NOT err STREQUAL "Expected kind, input path, and output path\n")
  message(FATAL_ERROR "the installed kerfwork answered ${status}: ${err}")
endif()
