# Runs a harness over its seed files with TMPDIR set to an empty folder, and fails when the
# harness left anything there. With REPORT set, the run is made to end on a libFuzzer report (an
# allocation over 1 MB), as a finding ends it, with no exit handlers run; it must still leave
# nothing.
#   cmake -DHARNESS=<binary> -DSEEDS=<folder> -DTEMP=<folder> [-DREPORT=ON] -P CheckTemporaryFiles.cmake
file(REMOVE_RECURSE "${TEMP}")
file(MAKE_DIRECTORY "${TEMP}")
file(GLOB seeds "${SEEDS}/*")
set(options)
if(REPORT)
  # Small inputs first, so that files are in use before the large one ends the run.
  set(options -malloc_limit_mb=1)
  list(REVERSE seeds)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${TEMP}" "${HARNESS}" ${options} ${seeds}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(REPORT AND result EQUAL 0)
  message(FATAL_ERROR "${HARNESS} was expected to end on a report: ${errors}")
elseif(NOT REPORT AND NOT result EQUAL 0)
  message(FATAL_ERROR "${HARNESS} failed (${result}): ${errors}")
endif()
file(GLOB left "${TEMP}/*")
if(left)
  message(FATAL_ERROR "${HARNESS} left temporary files behind: ${left}")
endif()
