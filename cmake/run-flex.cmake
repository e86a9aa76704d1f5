# cmake -DFLEX=flex -DRULES=rules.l -DOUT=scanner.cpp "-DOPTIONS=-CFe ..."
#       [-DBACKING_UP=report.txt] -P run-flex.cmake
#
# Generates the scanner of RULES as the C++ source OUT, and fails on any
# warning of flex's.  With BACKING_UP,
# the scanner must never back up: flex -b writes its report there, and
# anything but "No backing up." fails the build here, with the report kept
# for the maintainer and no OUT left behind, so the next build does not
# take the scanner as up to date.  A scanner that backs up keeps the last
# accepting state in its inner loop, which costs time on every byte.
cmake_minimum_required(VERSION 3.25)

separate_arguments(options UNIX_COMMAND "${OPTIONS}")
foreach(path RULES OUT BACKING_UP)
    if(${path})
        get_filename_component(${path} "${${path}}" ABSOLUTE)
    endif()
endforeach()
if(BACKING_UP)
    file(REMOVE "${BACKING_UP}")
    list(APPEND options -b "--backup-file=${BACKING_UP}")
endif()
# flex is given OUT's name alone, run in OUT's folder: it writes the name
# into the scanner's #line directives, which the debug information
# keeps, and its macro processor would read a $ in a path as its own.
get_filename_component(folder "${OUT}" DIRECTORY)
get_filename_component(name "${OUT}" NAME)
execute_process(COMMAND "${FLEX}" ${options} "-o${name}" "${RULES}" WORKING_DIRECTORY "${folder}"
                RESULT_VARIABLE result ERROR_VARIABLE warnings)
if(NOT result EQUAL 0)
    file(REMOVE "${OUT}")
    message(FATAL_ERROR "flex failed on ${RULES}:\n${warnings}")
endif()
# A warning is a fault of the rules file: with %option nodefault, "default
# rule can be matched" means a byte that no rule covers, which the scanner
# would meet by ending the run ("flex scanner jammed").
if(NOT warnings STREQUAL "")
    file(REMOVE "${OUT}")
    message(FATAL_ERROR "flex warns on ${RULES}:\n${warnings}")
endif()
if(BACKING_UP)
    file(READ "${BACKING_UP}" report)
    if(NOT report STREQUAL "No backing up.\n")
        file(REMOVE "${OUT}")
        message(FATAL_ERROR "The scanner of ${RULES} backs up, which its rules are "
                            "written to prevent: see ${BACKING_UP}, flex -b's report of "
                            "the states that back up and the rules they belong to.")
    endif()
    file(REMOVE "${BACKING_UP}")
endif()
