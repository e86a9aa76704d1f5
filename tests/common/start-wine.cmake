# Starts wine for the Windows tests: one server kept up between the cases
# (a server started afresh for each case costs seconds), which
# stop-wine.cmake stops after the last, and a prefix made once, so that a
# wine that cannot start fails here, once, with its own words, rather than
# in every case.
find_program(wineserver NAMES wineserver PATHS /usr/lib/wine REQUIRED)
file(MAKE_DIRECTORY "$ENV{WINEPREFIX}")
execute_process(COMMAND ${wineserver} -k OUTPUT_QUIET ERROR_QUIET)
# The server lives on after this script, so it must not hold its pipes.
execute_process(COMMAND sh -c "exec '${wineserver}' -p30 </dev/null >/dev/null 2>&1"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "wine cannot start: ${wineserver} -p30 exited with ${result}")
endif()
# wineboot leaves wine's own services running: its output goes to a file, not
# to pipes they would hold open.
set(log "$ENV{WINEPREFIX}/wineboot.log")
execute_process(COMMAND ${LAUNCHER} wineboot --init
                RESULT_VARIABLE result OUTPUT_FILE "${log}" ERROR_FILE "${log}")
if(NOT result EQUAL 0)
    file(READ "${log}" output)
    message(FATAL_ERROR "wine cannot start (${LAUNCHER} wineboot --init: ${result}):\n${output}")
endif()
message(STATUS "wine prefix ready in $ENV{WINEPREFIX}")
