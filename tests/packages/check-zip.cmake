cmake_minimum_required(VERSION 3.25)
# Unpacks the Windows ZIP as a user would, checks that it holds the .exe and
# a README.txt and LICENSE.txt that any Windows editor shows (CR LF line
# ends, nothing but printable ASCII), the licence word for word as LICENSE
# has it, in linked-in/ the notices of the mingw-w64 run-time and of GCC's
# run-time that the .exe holds (the Debian copyright files of the packages
# that give COMPILER, the mingw-w64 compiler, its start file crt2.o and
# libgcc.a, in CR LF), that the .exe it holds passes the import check, and
# runs it on a few cases of the table.
include(${CMAKE_CURRENT_LIST_DIR}/unpacked.cmake)
if(NOT EXISTS "${ZIP}")
    message(FATAL_ERROR "no package at ${ZIP}: cmake --build --preset windows --target package")
endif()
get_filename_component(name "${ZIP}" NAME)
string(REGEX REPLACE "\\.zip$" "" name "${name}")
set(unpacked "${CMAKE_CURRENT_BINARY_DIR}/unpacked-zip")
file(REMOVE_RECURSE "${unpacked}")
file(ARCHIVE_EXTRACT INPUT "${ZIP}" DESTINATION "${unpacked}")

# Sets VARIABLE to the bytes of FILE in hexadecimal, each after a blank, so
# that a match cannot straddle two bytes.  (file(READ) as text would drop
# the CR of each CR LF.)
function(bytes_of file variable)
    file(READ "${file}" hex HEX)
    string(REGEX REPLACE "(..)" " \\1" hex "${hex}")
    set(${variable} "${hex}" PARENT_SCOPE)
endfunction()

# Fails unless FILE holds only printable ASCII in lines that each end in CR LF.
function(check_windows_text file)
    bytes_of("${file}" bytes)
    if(bytes STREQUAL "")
        message(FATAL_ERROR "${file} is empty")
    endif()
    string(REGEX MATCH " ([89a-f].|0[0-9bcef]|1.|7f)" bad "${bytes}")
    if(bad)
        string(STRIP "${bad}" bad)
        message(FATAL_ERROR "${file} holds the byte 0x${bad}, which is not printable ASCII")
    endif()
    string(REPLACE " 0d 0a" "" unpaired "${bytes}")
    if(unpaired MATCHES " 0[ad]")
        message(FATAL_ERROR "${file} has a line end that is not CR LF")
    endif()
    if(NOT bytes MATCHES " 0d 0a$")
        message(FATAL_ERROR "${file} does not end in CR LF")
    endif()
endfunction()
check_windows_text("${unpacked}/${name}/README.txt")
check_windows_text("${unpacked}/${name}/LICENSE.txt")

file(READ "${unpacked}/${name}/LICENSE.txt" licence_txt)
file(READ "${LICENSE}" licence)
string(REPLACE "\r\n" "\n" licence_txt "${licence_txt}")
if(NOT licence_txt STREQUAL licence)
    message(FATAL_ERROR "LICENSE.txt in ${ZIP} is not ${LICENSE} with CR LF line ends")
endif()

# The packages whose parts every .exe the compiler links holds: its
# run-time's start file and GCC's library.
set(notices "")
foreach(part crt2.o libgcc.a)
    execute_process(COMMAND "${COMPILER}" -print-file-name=${part} OUTPUT_VARIABLE path
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    package_of(owner "${path}" "the ${part} of ${COMPILER}")
    list(APPEND notices ${owner})
endforeach()
list(REMOVE_DUPLICATES notices)
set(notice_files "")
foreach(package IN LISTS notices)
    list(APPEND notice_files ${name}/linked-in/${package}.copyright.txt)
endforeach()
check_files("${unpacked}" "${ZIP}" ${name}/LICENSE.txt ${name}/README.txt ${name}/listfilter.exe ${notice_files})
foreach(package IN LISTS notices)
    bytes_of("${unpacked}/${name}/linked-in/${package}.copyright.txt" held)
    bytes_of("/usr/share/doc/${package}/copyright" notice)
    string(REPLACE " 0a" " 0d 0a" notice "${notice}")
    if(NOT held STREQUAL notice)
        message(FATAL_ERROR "linked-in/${package}.copyright.txt in ${ZIP} is not "
                            "/usr/share/doc/${package}/copyright with CR LF line ends")
    endif()
endforeach()
message(STATUS "linked-in/ holds the notices of ${notices}")

# The .exe as shipped, stripped by the package step, keeps its imports and its flags.
execute_process(COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${OBJDUMP} -DPROGRAM=${unpacked}/${name}/listfilter.exe
                        -P ${CMAKE_CURRENT_LIST_DIR}/check-imports.cmake
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the .exe from ${ZIP} fails the import check")
endif()

check_cases("${ZIP}" PROGRAM "${unpacked}/${name}/listfilter.exe" PLATFORM windows
            LAUNCHER ${LAUNCHER} CASES worked-example every-byte-in-body no-listing)
