cmake_minimum_required(VERSION 3.25)
# Runs packaging/rewrite-archives.cmake of SOURCE_DIR, as CPack does, on
# packages of its own made in WORK, in a folder whose name has brackets,
# br[1], beside a folder br1 holding other trees under the names the
# script gives its own: a file(GLOB) of the first folder's path matches
# the second's.  Fails unless
#   - a .deb's Installed-Size is counted from the files it holds, 1 for
#     each started KiB of a file (of 0, 1, 1024 and 1025 bytes: 0, 1, 1
#     and 2) and 1 for each folder, the top one among them, DEBIAN/ left
#     out (check-deb compares the real package's with dpkg-gencontrol);
#   - a .deb whose control file has no Depends field, or that installs
#     nothing, is refused, saying why;
#   - a .tar.gz is written again holding the files it held;
#   - the project's own packages, each made by cpack -G in a build folder
#     below br[1] (with GENERATOR and COMPILER), are refused, saying why,
#     or else hold the program, the .deb with a Depends field: CPack 3.25
#     itself packs nothing there, and made a .deb with an Installed-Size
#     of 1 and no Depends, with status 0.
set(script "${SOURCE_DIR}/packaging/rewrite-archives.cmake")
set(folder "${WORK}/br[1]")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${folder}")
# rewrite(PACKAGE RESULT OUTPUT): runs the script on PACKAGE.
function(rewrite package result output)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=1000000000
                            ${CMAKE_COMMAND} "-DCPACK_PACKAGE_FILES=${package}" -P "${script}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
    set(${result} ${status} PARENT_SCOPE)
    set(${output} "${log}" PARENT_SCOPE)
endfunction()
# bytes(FILE COUNT): writes COUNT bytes into FILE.
function(bytes file count)
    string(REPEAT "x" ${count} content)
    file(WRITE "${file}" "${content}")
endfunction()
# The other folder's trees, which a glob would count or pack.
foreach(name listfilter.deb.tree listfilter.tar.gz.tree)
    foreach(index RANGE 1 6)
        bytes("${WORK}/br1/${name}/elsewhere/${index}" 4096)
    endforeach()
endforeach()

# The .deb: a tree, with the control fields CPack writes, Installed-Size
# among them, packed by dpkg-deb.  CONTROL is the control file's fields
# after Installed-Size, FILES the files and their sizes.
string(CONCAT control_fields "Package: listfilter\nVersion: 1.0.0\nArchitecture: all\n"
                   "Maintainer: someone <someone@example.org>\nInstalled-Size: 999\n")
set(description "Description: a fixture\n a package of this test's own\n")
set(cases
    "counted|Depends: libc6\n|usr/bin/listfilter=1025 usr/share/doc/listfilter/one=1 usr/share/doc/listfilter/kib=1024 usr/share/doc/listfilter/empty=0|10"
    "no Depends field||usr/bin/listfilter=1025|no Depends field"
    "nothing installed|Depends: libc6\n||the package installs nothing")
set(package "${folder}/listfilter.deb")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 name)
    list(GET case 1 depends)
    list(GET case 2 files)
    list(GET case 3 expected)
    set(tree "${WORK}/tree")
    file(REMOVE_RECURSE "${tree}")
    file(WRITE "${tree}/DEBIAN/control" "${control_fields}${depends}${description}")
    string(REPLACE " " ";" files "${files}")
    foreach(file IN LISTS files)
        string(REGEX REPLACE "=.*" "" path "${file}")
        string(REGEX REPLACE ".*=" "" size "${file}")
        bytes("${tree}/${path}" ${size})
    endforeach()
    execute_process(COMMAND chmod -R u=rwX,go=rX "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE "${package}")
    execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${package}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    rewrite("${package}" result log)
    if(expected MATCHES "^[0-9]+$")
        execute_process(COMMAND dpkg-deb --field "${package}" Installed-Size
                        OUTPUT_VARIABLE size OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT result EQUAL 0 OR NOT size STREQUAL expected)
            message(FATAL_ERROR "${name}: the rewritten ${package} (status ${result}) has Installed-Size "
                                "'${size}', not ${expected}:\n${log}")
        endif()
        message(STATUS "${name}: Installed-Size ${size}")
    else()
        string(REGEX REPLACE "[ \n]+" " " said "${log}")
        string(FIND "${said}" "${expected}" at)
        if(result EQUAL 0 OR at LESS 0)
            message(FATAL_ERROR "${name}: the rewrite of ${package} ends with status ${result}, "
                                "not refusing it with '${expected}':\n${log}")
        endif()
        message(STATUS "${name}: refused, '${expected}'")
    endif()
endforeach()

# The .tar.gz: one folder on top, as CPack makes it.
set(tree "${WORK}/tree")
file(REMOVE_RECURSE "${tree}")
bytes("${tree}/listfilter-1.0.0-Linux/bin/listfilter" 10)
bytes("${tree}/listfilter-1.0.0-Linux/share/man/man1/listfilter.1.gz" 10)
set(package "${folder}/listfilter.tar.gz")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf "${package}" listfilter-1.0.0-Linux
                WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
rewrite("${package}" result log)
execute_process(COMMAND tar -tzf "${package}" OUTPUT_VARIABLE held RESULT_VARIABLE listed)
set(expected "listfilter-1.0.0-Linux/\nlistfilter-1.0.0-Linux/bin/\nlistfilter-1.0.0-Linux/bin/listfilter\n"
             "listfilter-1.0.0-Linux/share/\nlistfilter-1.0.0-Linux/share/man/\n"
             "listfilter-1.0.0-Linux/share/man/man1/\nlistfilter-1.0.0-Linux/share/man/man1/listfilter.1.gz\n")
string(CONCAT expected ${expected})
if(NOT result EQUAL 0 OR NOT listed EQUAL 0 OR NOT held STREQUAL expected)
    message(FATAL_ERROR "the rewrite of ${package} (status ${result}) holds\n${held}not\n${expected}${log}")
endif()
message(STATUS "the .tar.gz, written again, holds what it held")

# The project's packages, in a build folder below br[1].
include(${CMAKE_CURRENT_LIST_DIR}/build-jobs.cmake)
set(build "${folder}/build")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
                        -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${COMPILER} -DBUILD_TESTING=OFF
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the configure step in ${build} fails:\n${log}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}" OUTPUT_VARIABLE log ERROR_VARIABLE log
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the build in ${build} fails:\n${log}")
endif()
# Each generator alone, as cpack -G makes it: the package target stops at
# the first that fails.
foreach(generator DEB TGZ)
    execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ${generator} WORKING_DIRECTORY "${build}"
                    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE result)
    string(REGEX REPLACE "[ \n]+" " " said "${log}")
    if(NOT result EQUAL 0)
        string(REGEX MATCH "(CPack put nothing in the package|the package installs nothing|no [A-Za-z-]+ field)[^)]*\\)"
               why "${said}")
        if(NOT why)
            message(FATAL_ERROR "cpack -G ${generator} in ${build} fails, saying nothing of why:\n${log}")
        endif()
        message(STATUS "cpack -G ${generator} in ${build} is refused: ${why}")
    elseif(generator STREQUAL "DEB")
        # Found by find: a glob would read the brackets as a pattern.
        execute_process(COMMAND find "${build}" -maxdepth 1 -name "*.deb" OUTPUT_VARIABLE deb
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
        execute_process(COMMAND dpkg-deb --field "${deb}" Depends OUTPUT_VARIABLE depends
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
        execute_process(COMMAND dpkg-deb --contents "${deb}" OUTPUT_VARIABLE contents)
        if(depends STREQUAL "" OR NOT contents MATCHES " ./usr/bin/listfilter\n")
            message(FATAL_ERROR "cpack -G DEB in ${build} ends with status 0, making ${deb} "
                                "with Depends '${depends}' and contents\n${contents}")
        endif()
        message(STATUS "cpack -G DEB in ${build} makes ${deb}, depending on ${depends}")
    else()
        execute_process(COMMAND find "${build}" -maxdepth 1 -name "*.tar.gz" OUTPUT_VARIABLE tgz
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
        execute_process(COMMAND tar -tzf "${tgz}" OUTPUT_VARIABLE contents)
        if(NOT contents MATCHES "/bin/listfilter\n")
            message(FATAL_ERROR "cpack -G TGZ in ${build} ends with status 0, making ${tgz} holding\n${contents}")
        endif()
        message(STATUS "cpack -G TGZ in ${build} makes ${tgz}")
    endif()
endforeach()
