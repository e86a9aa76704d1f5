cmake_minimum_required(VERSION 3.25)
# Reads the version resource back out of the Windows PROGRAM with WINDRES
# and fails unless it names the product, its description, VERSION (in both
# the numeric fields and the strings) and a copyright.
execute_process(COMMAND ${WINDRES} --input ${PROGRAM} --output-format rc
                OUTPUT_VARIABLE resources ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${WINDRES} cannot read the resources of ${PROGRAM}: ${errors}")
endif()
string(REGEX MATCH "VERSIONINFO.*" info "${resources}")
if(NOT info)
    message(FATAL_ERROR "${PROGRAM} has no version resource; its resources:\n${resources}")
endif()
message(STATUS "${info}")

string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$" numbers "${VERSION}")
if(NOT numbers)
    message(FATAL_ERROR "VERSION '${VERSION}' is not MAJOR.MINOR.PATCH")
endif()
set(fixed "${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}, 0")
foreach(field FILEVERSION PRODUCTVERSION)
    if(NOT info MATCHES "\n *${field} ${fixed}\n")
        message(FATAL_ERROR "${PROGRAM}: ${field} is not ${fixed}")
    endif()
endforeach()

foreach(entry "ProductName=listfilter" "FileDescription=${DESCRIPTION}"
              "FileVersion=${VERSION}" "ProductVersion=${VERSION}"
              "OriginalFilename=listfilter.exe")
    string(REGEX REPLACE "=.*" "" name "${entry}")
    string(REGEX REPLACE "^[^=]*=" "" value "${entry}")
    string(FIND "${info}" "VALUE \"${name}\", \"${value}\"\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${PROGRAM}: ${name} is not \"${value}\"")
    endif()
endforeach()
if(NOT info MATCHES "VALUE \"LegalCopyright\", \"Copyright [^\"\n]+\"\n")
    message(FATAL_ERROR "${PROGRAM}: no LegalCopyright")
endif()
