# cmake -DMAP=listfilter.map -DPROGRAM=static/listfilter -DBUILD=build-dir
#       -DREADME_IN=README.Linux.in -DOUT=folder -DVERSION=1.0.0 -DPROCESSOR=x86_64
#       -DTGZ=archive-name -DCOMPILER=/usr/bin/c++ -DAR=ar -DREADELF=readelf -P linked-in.cmake
#
# What the .tar.gz says of, and ships beside, what its static program has
# linked in, all read from the link map MAP of PROGRAM, which names every
# file the link took a part of: the object files loaded whole, and the
# members taken from each archive.  Those not in the build folder BUILD
# are the system's: each belongs to the Debian package dpkg-query names.
# Into OUT it writes
#   README            README_IN filled in: the processor, the oldest Linux
#                     the program starts on (its ELF note), an entry for
#                     each package linked in (what it gave, its version,
#                     its source package, its licence, what that licence
#                     asks of whoever passes the archive on), the
#                     commands that relink the program with COMPILER, and
#                     the Debian package that gives that compiler;
#   linked-in/        each such package's Debian copyright file, as
#                     PACKAGE.copyright, and the licence texts they name
#                     that the entries point to;
#   relink/           the object files of the build's own and the members
#                     of every archive that is neither the C library's nor
#                     the compiler's, which the relink commands link.
# A package that the table below does not know fails the step: what its
# licence asks must be written down before the archive ships it.
cmake_minimum_required(VERSION 3.25)

# The packages the link may take parts of, by the source package Debian
# builds them from: a name for the entry, the licence texts (in
# /usr/share/common-licenses) the entry points to, whether the relink
# files hold their members (not the C library's, which the relink
# replaces, nor the compiler's, which whoever relinks has), and what the
# licence asks.  In the text, <files> is what the link took, <package>,
# <version>, <source> and <source-version> the package's.  A cross
# toolchain's packages are built from a source package of their own
# (cross-toolchain-base, gcc-12-cross) out of another's sources, which
# their Built-Using field names with its version: that one (its name
# matching the kind's _code) is the code's source, <code-source>
# <code-version>, which <built-from> names beside the package's own.
set(kinds glibc gcc flex)
set(glibc_source "^(glibc|cross-toolchain-base(-ports)?)$")
set(glibc_code "^glibc$")
set(glibc_licences LGPL-2.1)
set(glibc_relink OFF)
set(glibc_text [[
The GNU C Library: <files>, from the Debian package <package> <version>,
built from <built-from>. Under the GNU
Lesser General Public License, version 2.1 or later: linked-in/LGPL-2.1,
and the notices of its parts in linked-in/<package>.copyright. Whoever
passes this archive on must pass these on with it, and lib/listfilter/,
which lets its users relink listfilter with a changed C library (see
Relinking), and must give with it the C library's source, the Debian
source package <code-source> <code-version>, or a written offer, valid for
at least three years, to give that source to whoever asks (the licence's
section 6).]])
set(gcc_source "^gcc-[0-9]+(-cross(-ports)?)?$")
set(gcc_code "^gcc-[0-9]+$")
set(gcc_licences GPL-3)
set(gcc_relink OFF)
set(gcc_text [[
GCC's run-time: <files>, from the Debian package <package> <version>,
built from <built-from>. Under the GNU
General Public License, version 3 (linked-in/GPL-3), with the GCC Runtime
Library Exception, in linked-in/<package>.copyright: the exception lets
a program that GCC compiled be passed on under any terms, and asks
nothing of whoever passes this archive on.]])
set(flex_source "^flex$")
set(flex_code "^flex$")
set(flex_licences "")
set(flex_relink ON)
set(flex_text [[
flex's library: <files>, from the Debian package <package> <version>,
built from <built-from>. Under flex's
licence, of the BSD kind, in linked-in/<package>.copyright: whoever
passes this archive on must pass that notice on with it.]])

foreach(setting MAP PROGRAM BUILD README_IN OUT VERSION PROCESSOR TGZ COMPILER AR READELF)
    if(NOT DEFINED ${setting} OR "${${setting}}" STREQUAL "")
        message(FATAL_ERROR "linked-in.cmake: ${setting} is not set")
    endif()
endforeach()

# wrap(VARIABLE INDENT TEXT): TEXT's words in lines of at most 72
# characters, each begun with INDENT.  (TEXT holds no semicolon, which
# would split a word in two.)
function(wrap variable indent text)
    string(REGEX MATCHALL "[^ \n]+" words "${text}")
    set(out "")
    set(line "")
    foreach(word IN LISTS words)
        string(LENGTH "${indent}${line} ${word}" length)
        if(line STREQUAL "")
            set(line "${word}")
        elseif(length GREATER 72)
            string(APPEND out "${indent}${line}\n")
            set(line "${word}")
        else()
            string(APPEND line " ${word}")
        endif()
    endforeach()
    set(${variable} "${out}${indent}${line}\n" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/link-map.cmake)

file(REMOVE_RECURSE "${OUT}/linked-in" "${OUT}/relink")
file(MAKE_DIRECTORY "${OUT}/linked-in" "${OUT}/relink")

# The relink files: the build's own object files, then the members of
# the archives whose kind says so, in the link's order.
set(relink_files "")
function(relink_file source name)
    if(name IN_LIST relink_files)
        message(FATAL_ERROR "two relink files named ${name}")
    endif()
    file(COPY_FILE "${source}" "${OUT}/relink/${name}")
    set(relink_files ${relink_files} ${name} PARENT_SCOPE)
endfunction()
foreach(file IN LISTS own)
    if(NOT IS_ABSOLUTE "${file}")
        set(file "${BUILD}/${file}")
    endif()
    get_filename_component(name "${file}" NAME)
    relink_file("${file}" "${name}")
endforeach()

set(entries "")
foreach(package IN LISTS packages)
    execute_process(COMMAND dpkg-query --show
                            "--showformat=\${Version}|\${source:Package}|\${source:Version}|\${Built-Using}"
                            ${package}
                    OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "|" ";" fields "${fields}")
    list(GET fields 0 version)
    list(GET fields 1 source)
    list(GET fields 2 source_version)
    list(GET fields 3 built_using)
    set(kind "")
    foreach(candidate IN LISTS kinds)
        if(source MATCHES "${${candidate}_source}")
            set(kind ${candidate})
        endif()
    endforeach()
    if(NOT kind)
        message(FATAL_ERROR "the static program holds parts of the Debian package ${package} (source "
                            "package ${source}), and packaging/linked-in.cmake does not say what its licence "
                            "asks of whoever passes the archive on: add its kind to the table there")
    endif()
    set(code_source "${source}")
    set(code_version "${source_version}")
    set(built_from "the source package ${source} ${source_version}")
    if(NOT source MATCHES "${${kind}_code}")
        string(REGEX MATCHALL "[^, ]+ \\(= [^)]+\\)" built_using "${built_using}")
        set(code_source "")
        foreach(entry IN LISTS built_using)
            string(REGEX MATCH "^([^ ]+) \\(= ([^)]+)\\)$" entry "${entry}")
            set(name "${CMAKE_MATCH_1}")
            set(name_version "${CMAKE_MATCH_2}")
            if(name MATCHES "${${kind}_code}")
                set(code_source "${name}")
                set(code_version "${name_version}")
            endif()
        endforeach()
        if(NOT code_source)
            message(FATAL_ERROR "${package} is built from ${source}, and its Built-Using field does not "
                                "name the source package its code comes from")
        endif()
        string(APPEND built_from ", out of the sources of ${code_source} ${code_version}")
    endif()
    file(REAL_PATH "/usr/share/doc/${package}/copyright" copyright)
    if(NOT EXISTS "${copyright}")
        message(FATAL_ERROR "${package} has no /usr/share/doc/${package}/copyright")
    endif()
    file(COPY_FILE "${copyright}" "${OUT}/linked-in/${package}.copyright")
    foreach(licence IN LISTS ${kind}_licences)
        file(COPY_FILE "/usr/share/common-licenses/${licence}" "${OUT}/linked-in/${licence}")
    endforeach()
    if(${kind}_relink)
        foreach(archive IN LISTS ${package}_members)
            string(REGEX REPLACE "[|,]" ";" archive "${archive}")
            list(POP_FRONT archive path)
            set(unpacked "${OUT}/members")
            file(REMOVE_RECURSE "${unpacked}")
            file(MAKE_DIRECTORY "${unpacked}")
            execute_process(COMMAND "${AR}" x "${path}" ${archive} WORKING_DIRECTORY "${unpacked}"
                            COMMAND_ERROR_IS_FATAL ANY)
            foreach(member IN LISTS archive)
                relink_file("${unpacked}/${member}" "${member}")
            endforeach()
            file(REMOVE_RECURSE "${unpacked}")
        endforeach()
    endif()
    list(JOIN ${package}_files ", " files)
    set(text "${${kind}_text}")
    foreach(field files package version source source-version code-source code-version built-from)
        string(REPLACE "-" "_" variable "${field}")
        string(REPLACE "<${field}>" "${${variable}}" text "${text}")
    endforeach()
    wrap(entry "    " "${text}")
    string(REGEX REPLACE "^    " "  * " entry "${entry}")
    string(APPEND entries "\n${entry}")
endforeach()

# The oldest Linux the program starts on, as its C library recorded it in
# the program's ELF note (NT_GNU_ABI_TAG).
execute_process(COMMAND "${READELF}" --notes "${PROGRAM}" OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "OS: Linux, ABI: ([0-9.]+)")
    message(FATAL_ERROR "${PROGRAM} has no ELF note of the oldest Linux it starts on:\n${notes}")
endif()
set(LISTFILTER_KERNEL ${CMAKE_MATCH_1})

# The Debian package that gives the compiler's command: the first file
# that dpkg-query finds a package holding, from the command on through
# its symbolic links one at a time (/usr/bin/c++, an alternative, is a
# link to /usr/bin/g++, which g++ holds), where the relink finds it; none
# for a compiler of no package.  The package depends on the static C
# library (packages/tgz checks it).
get_filename_component(compiler "${COMPILER}" NAME)
set(needs "The link needs the compiler the commands name, ${compiler}, and a static C library for it, libc.a")
set(debian "")
set(path "${COMPILER}")
foreach(step RANGE 8)
    execute_process(COMMAND dpkg-query --search "${path}" OUTPUT_VARIABLE owner RESULT_VARIABLE result ERROR_QUIET)
    if(result EQUAL 0)
        string(REGEX REPLACE "[:,].*" "" owner "${owner}")
        set(debian " (on Debian, \"sudo apt install ${owner}\" installs both)")
        break()
    endif()
    if(NOT IS_SYMLINK "${path}")
        break()
    endif()
    get_filename_component(folder "${path}" DIRECTORY)
    file(READ_SYMLINK "${path}" path)
    if(NOT IS_ABSOLUTE "${path}")
        set(path "${folder}/${path}")
    endif()
endforeach()

wrap(LISTFILTER_RELINK_NEEDS "" "${needs}${debian}:")
string(REGEX REPLACE "\n$" "" LISTFILTER_RELINK_NEEDS "${LISTFILTER_RELINK_NEEDS}")

list(JOIN relink_files " " objects)
set(LISTFILTER_RELINK "    cd /usr/local/lib/listfilter\n"
    "    ${compiler} -static-pie -Wl,-z,relro,-z,now -o ~/listfilter ${objects}")
string(CONCAT LISTFILTER_RELINK ${LISTFILTER_RELINK})
string(REGEX REPLACE "^\n(.*)\n$" "\\1" LISTFILTER_LINKED_IN "${entries}")
set(LISTFILTER_PROCESSOR "${PROCESSOR}")
set(LISTFILTER_TGZ_FILE "${TGZ}")
set(PROJECT_VERSION "${VERSION}")
file(READ "${README_IN}" readme)
string(CONFIGURE "${readme}" readme @ONLY)
file(WRITE "${OUT}/README" "${readme}")
