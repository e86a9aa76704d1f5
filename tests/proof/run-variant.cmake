# cmake -DSTATUS=status.txt -P run-variant.cmake -- COMMAND [ARG...]
#
# The test of one variant of the rules file: it fails with the message of
# make-variant.cmake, written to STATUS, when the variant no longer
# applies; else it runs COMMAND (the proof on the variant), whose output it
# shows, and fails when COMMAND does.
cmake_minimum_required(VERSION 3.25)
file(READ "${STATUS}" status)
if(NOT status STREQUAL "")
    message(FATAL_ERROR "${status}")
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
execute_process(COMMAND ${command} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the proof on this variant ended with status ${result}")
endif()
