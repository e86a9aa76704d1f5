cmake_minimum_required(VERSION 3.25)
# Unpacks the Windows ZIP as a user would and runs the .exe it holds on a
# few cases of the table.
if(NOT EXISTS "${ZIP}")
    message(FATAL_ERROR "no package at ${ZIP}: cmake --build --preset windows --target package")
endif()
get_filename_component(name "${ZIP}" NAME)
string(REGEX REPLACE "\\.zip$" "" name "${name}")
set(unpacked "${CMAKE_CURRENT_BINARY_DIR}/unpacked-zip")
file(REMOVE_RECURSE "${unpacked}")
file(ARCHIVE_EXTRACT INPUT "${ZIP}" DESTINATION "${unpacked}")
foreach(file listfilter.exe README.md LICENSE)
    if(NOT EXISTS "${unpacked}/${name}/${file}")
        message(FATAL_ERROR "${ZIP} does not hold ${name}/${file}")
    endif()
endforeach()
execute_process(COMMAND "${RUN_CASES}" --program "${unpacked}/${name}/listfilter.exe"
                        --launcher ${LAUNCHER} --platform windows "${TABLE}"
                        worked-example every-byte-in-body no-listing
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the .exe from ${ZIP} fails the cases above")
endif()
