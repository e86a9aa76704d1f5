cmake_minimum_required(VERSION 3.25)
# Runs the build's flex step, cmake/run-flex.cmake, on RULES, whose scanner
# backs up, with OPTIONS as a scanner that must never back up, and checks
# that it refuses it: it fails, says that the scanner backs up and where
# flex's report is, keeps that report, and leaves no scanner source that a
# next build would take as up to date.
set(scratch "${CMAKE_CURRENT_BINARY_DIR}/backing-up")
file(REMOVE_RECURSE "${scratch}")
file(MAKE_DIRECTORY "${scratch}")
set(out "${scratch}/scanner.cpp")
set(report "${scratch}/scanner.backing-up.txt")
execute_process(COMMAND ${CMAKE_COMMAND} -DFLEX=${FLEX} -DRULES=${RULES} -DOUT=${out}
                        "-DOPTIONS=${OPTIONS}" -DBACKING_UP=${report} -P ${RUN_FLEX}
                RESULT_VARIABLE result ERROR_VARIABLE message)
string(REGEX REPLACE "[ \n]+" " " message "${message}")
if(result EQUAL 0)
    message(FATAL_ERROR "the flex step took ${RULES}, whose scanner backs up")
endif()
string(FIND "${message}" "see ${report}," names_report)
if(NOT message MATCHES "backs up" OR names_report EQUAL -1)
    message(FATAL_ERROR "the flex step failed without saying the scanner backs up "
                        "and where flex's report is: ${message}")
elseif(NOT EXISTS "${report}")
    message(FATAL_ERROR "the flex step kept no report at ${report}")
elseif(EXISTS "${out}")
    message(FATAL_ERROR "the flex step left ${out} behind")
endif()
