cmake_minimum_required(VERSION 3.25)
# Runs the package step's packing (packaging/pack.cmake of SOURCE_DIR) on
# trees of its own made in WORK, in a folder whose name has brackets,
# br[1], beside a folder br1 holding other trees: a file(GLOB) of the
# first folder's path matches the second's.  Fails unless
#   - a .deb's Installed-Size is counted from the files it holds, 1 for
#     each started KiB of a file (of 0, 1, 1024 and 1025 bytes: 0, 1, 1
#     and 2) and 1 for each folder, the top one among them, DEBIAN/ left
#     out (check-deb compares the real package's with dpkg-gencontrol);
#   - a .deb whose control fields have no Depends, or that installs
#     nothing, is refused, saying why;
#   - a .tar.gz holds the files its tree held;
#   - the project's own packages, DEB and TGZ, made by the package target
#     in a build folder below br[1] (with GENERATOR and COMPILER) whose
#     name holds a $, a % and quotes, which a build tool may read as its
#     own, hold the program, the .deb with a Depends field.  (CPack, which made
#     them before, packed nothing there: it listed what it packs with a
#     glob of its staging folder's path.)  The build is a RelWithDebInfo
#     one, whose object files hold debug information: both packages'
#     programs are stripped of it and of their symbols, and no file of
#     either package names the build folder or the sources' (the relink
#     files would, if the debug information named the files compiled by
#     their paths).  The build folder first holds what a build made
#     with CPack left (for VERSION), which the configure step removes.
include(${SOURCE_DIR}/packaging/pack.cmake)
set(folder "${WORK}/br[1]")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${folder}")
# pack(KIND TREE PACKAGE RESULT OUTPUT [FIELD...]): packs TREE as PACKAGE
# in a run of cmake of its own, which a refusal ends.
function(pack kind tree package result output)
    set(fields "")
    foreach(field IN LISTS ARGN)
        string(APPEND fields " [==[${field}]==]")
    endforeach()
    file(WRITE "${WORK}/pack.cmake"
         "include([==[${SOURCE_DIR}/packaging/pack.cmake]==])\n"
         "pack_${kind}([==[${tree}]==] [==[${package}]==] 1000000000${fields})\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -P "${WORK}/pack.cmake"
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
foreach(name deb tgz)
    foreach(index RANGE 1 6)
        bytes("${WORK}/br1/${name}/elsewhere/${index}" 4096)
    endforeach()
endforeach()

# The .deb: a tree and the control fields the package step gives, but for
# Installed-Size, which pack_deb counts, and Depends, which the case may
# leave out.  FILES are the files and their sizes.
set(fields "Package: listfilter" "Version: 1.0.0" "Architecture: all"
           "Maintainer: someone <someone@example.org>")
set(description "Description: a fixture\n a package of this test's own")
set(cases
    "counted|Depends: libc6|usr/bin/listfilter=1025 usr/share/doc/listfilter/one=1 usr/share/doc/listfilter/kib=1024 usr/share/doc/listfilter/empty=0|10"
    "no Depends field||usr/bin/listfilter=1025|no Depends field"
    "nothing installed|Depends: libc6||the package installs nothing")
set(package "${folder}/listfilter.deb")
set(tree "${folder}/deb")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 name)
    list(GET case 1 depends)
    list(GET case 2 files)
    list(GET case 3 expected)
    file(REMOVE_RECURSE "${tree}")
    file(MAKE_DIRECTORY "${tree}")
    string(REPLACE " " ";" files "${files}")
    foreach(file IN LISTS files)
        string(REGEX REPLACE "=.*" "" path "${file}")
        string(REGEX REPLACE ".*=" "" size "${file}")
        bytes("${tree}/${path}" ${size})
    endforeach()
    file(REMOVE "${package}")
    pack(deb "${tree}" "${package}" result log ${fields} ${depends} "${description}")
    if(expected MATCHES "^[0-9]+$")
        execute_process(COMMAND dpkg-deb --field "${package}" Installed-Size
                        OUTPUT_VARIABLE size OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT result EQUAL 0 OR NOT size STREQUAL expected)
            message(FATAL_ERROR "${name}: the packed ${package} (status ${result}) has Installed-Size "
                                "'${size}', not ${expected}:\n${log}")
        endif()
        message(STATUS "${name}: Installed-Size ${size}")
    else()
        string(REGEX REPLACE "[ \n]+" " " said "${log}")
        string(FIND "${said}" "${expected}" at)
        if(result EQUAL 0 OR at LESS 0 OR EXISTS "${package}")
            message(FATAL_ERROR "${name}: packing ${package} ends with status ${result}, "
                                "not refusing it with '${expected}':\n${log}")
        endif()
        message(STATUS "${name}: refused, '${expected}'")
    endif()
endforeach()

# The .tar.gz: the tree's entries on top.
set(tree "${folder}/tgz")
file(REMOVE_RECURSE "${tree}")
bytes("${tree}/bin/listfilter" 10)
bytes("${tree}/share/man/man1/listfilter.1.gz" 10)
set(package "${folder}/listfilter.tar.gz")
pack(tgz "${tree}" "${package}" result log)
execute_process(COMMAND tar -tzf "${package}" OUTPUT_VARIABLE held RESULT_VARIABLE listed)
set(expected "bin/\nbin/listfilter\nshare/\nshare/man/\nshare/man/man1/\nshare/man/man1/listfilter.1.gz\n")
if(NOT result EQUAL 0 OR NOT listed EQUAL 0 OR NOT held STREQUAL expected)
    message(FATAL_ERROR "the packed ${package} (status ${result}) holds\n${held}not\n${expected}${log}")
endif()
message(STATUS "the .tar.gz holds what its tree held")

# The project's packages, in a build folder below br[1].
include(${CMAKE_CURRENT_LIST_DIR}/build-jobs.cmake)
set(build "${folder}/build $1 %d 'q'")
set(left CPackConfig.cmake CPackSourceConfig.cmake listfilter-${VERSION}-Linux.tar.gz
         _CPack_Packages/Linux/TGZ/listfilter-${VERSION}-Linux.tar.gz)
foreach(file IN LISTS left)
    bytes("${build}/${file}" 10)
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
                        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=${COMPILER} -DBUILD_TESTING=OFF
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the configure step in ${build} fails:\n${log}")
endif()
foreach(file IN LISTS left)
    if(EXISTS "${build}/${file}")
        message(FATAL_ERROR "the configure step leaves ${file}, which a build made with CPack left, in ${build}")
    endif()
endforeach()
message(STATUS "the configure step removes what a build made with CPack left")
execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}" --target package
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the packages of ${build} are not made:\n${log}")
endif()
execute_process(COMMAND dpkg-deb --field "${build}/${DEB}" Depends OUTPUT_VARIABLE depends
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND dpkg-deb --contents "${build}/${DEB}" OUTPUT_VARIABLE contents)
if(depends STREQUAL "" OR NOT contents MATCHES " ./usr/bin/listfilter\n")
    message(FATAL_ERROR "${build}/${DEB} depends on '${depends}' and holds\n${contents}")
endif()
message(STATUS "${build}/${DEB} depends on ${depends} and holds usr/bin/listfilter")
execute_process(COMMAND tar -tzf "${build}/${TGZ}" OUTPUT_VARIABLE contents)
if(NOT contents MATCHES "(^|\n)bin/listfilter\n")
    message(FATAL_ERROR "${build}/${TGZ} holds\n${contents}")
endif()
message(STATUS "${build}/${TGZ} holds bin/listfilter")
set(unpacked "${WORK}/unpacked")
file(REMOVE_RECURSE "${unpacked}")
file(ARCHIVE_EXTRACT INPUT "${build}/${TGZ}" DESTINATION "${unpacked}/tgz")
execute_process(COMMAND dpkg-deb --extract "${build}/${DEB}" "${unpacked}/deb" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND readelf --section-headers --wide "${unpacked}/tgz/lib/listfilter/lex.yy.cpp.o"
                OUTPUT_VARIABLE sections COMMAND_ERROR_IS_FATAL ANY)
if(NOT sections MATCHES " \\.debug_info ")
    message(FATAL_ERROR "the relink file lex.yy.cpp.o of ${build}/${TGZ} holds no debug information")
endif()
foreach(program IN ITEMS tgz/bin/listfilter deb/usr/bin/listfilter)
    execute_process(COMMAND readelf --section-headers --wide "${unpacked}/${program}"
                    OUTPUT_VARIABLE sections COMMAND_ERROR_IS_FATAL ANY)
    if(sections MATCHES " (\\.debug_[a-z_]+|\\.symtab|\\.comment) ")
        message(FATAL_ERROR "${program} of the packages of ${build} holds ${CMAKE_MATCH_1}: it is not stripped")
    endif()
endforeach()
message(STATUS "both programs are stripped of debug information and symbols")
foreach(path IN ITEMS "${folder}" "${SOURCE_DIR}")
    execute_process(COMMAND grep -rlF -- "${path}" "${unpacked}" OUTPUT_VARIABLE naming)
    if(NOT naming STREQUAL "")
        message(FATAL_ERROR "files of the packages name ${path}:\n${naming}")
    endif()
endforeach()
message(STATUS "no file of the packages names the build folder or the sources'")
