# What the checks of the .deb, the .tar.gz and the ZIP do alike, on a
# package PACKAGE unpacked into the folder ROOT.

# Fails unless ROOT holds the files named after PACKAGE (paths below ROOT)
# and no other.
function(check_files root package)
    set(expected ${ARGN})
    file(GLOB_RECURSE held LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
    list(SORT held)
    list(SORT expected)
    if(NOT held STREQUAL expected)
        message(FATAL_ERROR "${package} holds\n  ${held}\nnot\n  ${expected}")
    endif()
endfunction()

# Fails unless the file at PATH below ROOT has the bytes of SOURCE, once
# gunzipped when PATH ends in .gz.
function(check_same root path source package)
    set(file "${root}/${path}")
    if(path MATCHES "\\.gz$")
        string(REGEX REPLACE "\\.gz$" "" file "${CMAKE_CURRENT_BINARY_DIR}/unzipped-${path}")
        get_filename_component(folder "${file}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        execute_process(COMMAND gzip -dc "${root}/${path}" OUTPUT_FILE "${file}" RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "${path} in ${package} is not gzip data")
        endif()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${file}" "${source}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${path} in ${package} is not ${source}")
    endif()
endfunction()

# Fails unless the program PROGRAM from PACKAGE passes the CASES of the
# table TABLE, run by RUN_CASES for PLATFORM's build, under LAUNCHER if one
# is given.
function(check_cases package)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROGRAM;PLATFORM;LAUNCHER" "CASES")
    set(launcher "")
    if(arg_LAUNCHER)
        set(launcher --launcher ${arg_LAUNCHER})
    endif()
    execute_process(COMMAND "${RUN_CASES}" --program "${arg_PROGRAM}" ${launcher}
                            --platform ${arg_PLATFORM} "${TABLE}" ${arg_CASES}
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the program from ${package} fails the cases above")
    endif()
endfunction()
