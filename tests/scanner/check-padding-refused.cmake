# cmake -DFLEX=flex -DRULES=rules.l "-DOPTIONS=-CFe ..." -DRUN_FLEX=run-flex.cmake
#       -DPAD=pad-transition-table.cmake "-DEXPECT=words" -P check-padding-refused.cmake
#
# Generates the scanner of RULES with OPTIONS through the build's flex step,
# cmake/run-flex.cmake, into a scratch folder of its own, so that it needs
# nothing built, then gives it to the padding step, which must refuse it:
# fail, say EXPECT (white space folded, as CMake folds a message), and
# leave no padded source a next build would take.
cmake_minimum_required(VERSION 3.25)
get_filename_component(name "${RULES}" NAME_WLE)
set(scratch "${CMAKE_CURRENT_BINARY_DIR}/padding-${name}${OPTIONS}")
file(REMOVE_RECURSE "${scratch}")
file(MAKE_DIRECTORY "${scratch}")
set(source "${scratch}/scanner.cpp")
set(padded "${scratch}/scanner.padded.cpp")
execute_process(COMMAND ${CMAKE_COMMAND} -DFLEX=${FLEX} -DRULES=${RULES} -DOUT=${source}
                        "-DOPTIONS=${OPTIONS}" -P ${RUN_FLEX}
                RESULT_VARIABLE result ERROR_VARIABLE message)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the flex step failed on ${RULES}: ${message}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${padded} -P ${PAD}
                RESULT_VARIABLE result ERROR_VARIABLE message)
string(REGEX REPLACE "[ \t\n]+" " " message "${message}")
string(FIND "${message}" "${EXPECT}" says)
if(result EQUAL 0)
    message(FATAL_ERROR "the padding step took the scanner of ${RULES} with ${OPTIONS}")
elseif(says EQUAL -1)
    message(FATAL_ERROR "the padding step failed without saying '${EXPECT}': ${message}")
elseif(EXISTS "${padded}")
    message(FATAL_ERROR "the padding step left ${padded} behind")
endif()
