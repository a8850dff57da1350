# Runs a harness over its seed files with TMPDIR set to an empty folder, and fails when the
# harness left anything there.
#   cmake -DHARNESS=<binary> -DSEEDS=<folder> -DTEMP=<folder> -P CheckTemporaryFiles.cmake
file(REMOVE_RECURSE "${TEMP}")
file(MAKE_DIRECTORY "${TEMP}")
file(GLOB seeds "${SEEDS}/*")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${TEMP}" "${HARNESS}" ${seeds}
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${HARNESS} failed (${result}): ${errors}")
endif()
file(GLOB left "${TEMP}/*")
if(left)
  message(FATAL_ERROR "${HARNESS} left temporary files behind: ${left}")
endif()
