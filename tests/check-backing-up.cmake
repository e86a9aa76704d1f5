cmake_minimum_required(VERSION 3.25)
# Fails unless flex, with the build's table options, finds that the scanner
# in RULES never has to back up.
set(scratch "${CMAKE_CURRENT_BINARY_DIR}/backing-up")
file(MAKE_DIRECTORY "${scratch}")
separate_arguments(options UNIX_COMMAND "${OPTIONS}")
execute_process(COMMAND ${FLEX} ${options} -b -o "${scratch}/scanner.cpp" "${RULES}"
                WORKING_DIRECTORY "${scratch}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "flex failed on ${RULES}")
endif()
file(READ "${scratch}/lex.backup" report)
if(NOT report STREQUAL "No backing up.\n")
    string(SUBSTRING "${report}" 0 2000 start)
    message(FATAL_ERROR "the scanner backs up; flex -b reports:\n${start}")
endif()
