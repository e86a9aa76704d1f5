# Makes the wine prefix the Windows tests run in, so that a wine that cannot
# start fails here, once, with its own words, rather than in every case.
execute_process(COMMAND ${LAUNCHER} wineboot --init
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "wine cannot start (${LAUNCHER} wineboot --init: ${result}):\n${output}")
endif()
execute_process(COMMAND wineserver -w)
message(STATUS "wine prefix ready in $ENV{WINEPREFIX}")
