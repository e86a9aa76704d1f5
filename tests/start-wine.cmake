# Starts wine for the Windows tests: one server kept up between the cases
# (until 30 s after the last; a server started afresh for each case costs
# seconds) and a prefix made once, so that a wine that cannot start fails
# here, once, with its own words, rather than in every case.
find_program(wineserver NAMES wineserver PATHS /usr/lib/wine REQUIRED)
file(MAKE_DIRECTORY "$ENV{WINEPREFIX}")
execute_process(COMMAND ${wineserver} -k OUTPUT_QUIET ERROR_QUIET)
# The server lives on after this script, so it must not hold its pipes.
execute_process(COMMAND sh -c "exec '${wineserver}' -p30 </dev/null >/dev/null 2>&1"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "wine cannot start: ${wineserver} -p30 exited with ${result}")
endif()
execute_process(COMMAND ${LAUNCHER} wineboot --init
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "wine cannot start (${LAUNCHER} wineboot --init: ${result}):\n${output}")
endif()
message(STATUS "wine prefix ready in $ENV{WINEPREFIX}")
