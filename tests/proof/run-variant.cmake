# cmake [-DSTATUS=status.txt] -DEXPECT=OUTCOME [-DREASON=regex] -P run-variant.cmake -- COMMAND [ARG...]
#
# The test of one rules file of the proof's: it fails with the message of
# make-variant.cmake, written to STATUS, when the variant no longer
# applies; else it runs COMMAND (the proof on the rules file), shows its
# output, and judges it: the outcome must be EXPECT (equivalent,
# counterexample or undecided), and an undecided one must give a reason
# that matches REASON.  When it is not, the test says what it expected and
# what the proof said.
cmake_minimum_required(VERSION 3.25)
if(DEFINED STATUS)
    file(READ "${STATUS}" status)
    if(NOT status STREQUAL "")
        message(FATAL_ERROR "${status}")
    endif()
endif()
set(command "")
set(take FALSE)
foreach(i RANGE 1 ${CMAKE_ARGC})
    if(i EQUAL CMAKE_ARGC)
        break()
    endif()
    if(take)
        list(APPEND command "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
        set(take TRUE)
    endif()
endforeach()
execute_process(COMMAND ${command} --expect ${EXPECT} RESULT_VARIABLE result OUTPUT_VARIABLE output
                ERROR_VARIABLE errors)
message("${output}${errors}")

# The outcome is the first word of the proof's account: "equivalent:",
# "counterexample,", or "cannot decide:" and the reason.
set(outcome "no outcome")
if(output MATCHES "^equivalent:")
    set(outcome equivalent)
elseif(output MATCHES "^counterexample,")
    set(outcome counterexample)
elseif(output MATCHES "^cannot decide: ([^\n]*)")
    set(outcome undecided)
    set(reason "${CMAKE_MATCH_1}")
endif()
set(expected "${EXPECT}")
if(DEFINED REASON)
    string(APPEND expected ", for a reason that matches \"${REASON}\"")
endif()
string(REGEX MATCH "^[^\n]*" said "${output}${errors}")
if(NOT outcome STREQUAL EXPECT OR (DEFINED REASON AND NOT reason MATCHES "${REASON}"))
    message(FATAL_ERROR "expected the proof to answer ${expected}; it answered ${outcome}: ${said}")
endif()
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the proof answered ${outcome} as expected, but ended with status ${result}")
endif()
