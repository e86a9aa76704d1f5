# What the checks of the .deb, the .tar.gz and the ZIP do alike, on a
# package PACKAGE unpacked into the folder ROOT.

# Sets VARIABLE to the paths, relative to FOLDER and sorted, of the files
# below FOLDER (all but folders): listed by find, not by file(GLOB), which
# reads FOLDER's path as a pattern and finds nothing below a path with [.
function(list_files variable folder)
    execute_process(COMMAND find . -mindepth 1 ! -type d -printf "%P\n" WORKING_DIRECTORY "${folder}"
                    OUTPUT_VARIABLE files RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "find cannot list ${folder}")
    endif()
    string(REGEX REPLACE "\n$" "" files "${files}")
    string(REPLACE "\n" ";" files "${files}")
    list(SORT files)
    set(${variable} "${files}" PARENT_SCOPE)
endfunction()

# Sets VARIABLE to the Debian package that holds FILE, as the package step
# finds it (packaging/debian-package.cmake); fails, saying what FILE is
# (WHAT), when no installed package holds it.
include(${CMAKE_CURRENT_LIST_DIR}/../../packaging/debian-package.cmake)
function(package_of variable file what)
    debian_package_of(owner "${file}")
    if(owner STREQUAL "")
        message(FATAL_ERROR "no installed Debian package holds ${file}, ${what}")
    endif()
    set(${variable} "${owner}" PARENT_SCOPE)
endfunction()

# Fails unless ROOT holds the files named after PACKAGE (paths below ROOT)
# and no other.
function(check_files root package)
    set(expected ${ARGN})
    list_files(held "${root}")
    list(SORT expected)
    if(NOT held STREQUAL expected)
        message(FATAL_ERROR "${package} holds\n  ${held}\nnot\n  ${expected}")
    endif()
endfunction()

# Writes the file at PATH below ROOT, gunzipped, to OUT; fails unless it is
# gzip data.
function(gunzip root path out package)
    execute_process(COMMAND gzip -dc "${root}/${path}" OUTPUT_FILE "${out}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${path} in ${package} is not gzip data")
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
        gunzip("${root}" "${path}" "${file}" "${package}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${file}" "${source}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${path} in ${package} is not ${source}")
    endif()
endfunction()

# Fails unless the program PROGRAM from PACKAGE passes the CASES of the
# table TABLE, run by RUN_CASES (the driver's command: under a cross
# build's emulator, the emulator's words first) for PLATFORM's build,
# under LAUNCHER (words) if one is given.
function(check_cases package)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROGRAM;PLATFORM" "LAUNCHER;CASES")
    set(launcher "")
    foreach(word IN LISTS arg_LAUNCHER)
        list(APPEND launcher --launcher ${word})
    endforeach()
    execute_process(COMMAND ${RUN_CASES} --program "${arg_PROGRAM}" ${launcher}
                            --platform ${arg_PLATFORM} "${TABLE}" ${arg_CASES}
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the program from ${package} fails the cases above")
    endif()
endfunction()

# Fails unless every entry of the tar archive TAR (a .tar.gz, or "-" for
# the output of COMMAND ...) is owned by root (0/0) and has the mode a
# distribution gives it: 0755 for a folder and for each of the PROGRAMS
# (paths as the archive names them), 0644 for any other file; no link, no
# device.  Whoever built the package and under whatever umask, root then
# gets root's files when it unpacks them.
function(check_owners_and_modes package tar)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "PROGRAMS;COMMAND")
    if(arg_COMMAND)
        set(pipe COMMAND ${arg_COMMAND})
    endif()
    execute_process(${pipe}
                    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C TZ=UTC
                            tar --list --verbose --numeric-owner --file "${tar}"
                    OUTPUT_VARIABLE listing RESULTS_VARIABLE results)
    list(REMOVE_DUPLICATES results)
    if(NOT results STREQUAL "0" OR listing STREQUAL "")
        message(FATAL_ERROR "tar cannot list ${package}")
    endif()
    string(REGEX REPLACE "\n$" "" listing "${listing}")
    string(REPLACE "\n" ";" listing "${listing}")
    foreach(entry IN LISTS listing)
        if(NOT entry MATCHES "^([^ ]+) ([0-9]+)/([0-9]+) +[0-9]+ [^ ]+ [^ ]+ (.*)$")
            message(FATAL_ERROR "${package}: tar lists '${entry}'")
        endif()
        set(mode ${CMAKE_MATCH_1})
        set(owner "${CMAKE_MATCH_2}/${CMAKE_MATCH_3}")
        set(name "${CMAKE_MATCH_4}")
        string(REGEX REPLACE "^\\./" "" path "${name}")
        string(REGEX REPLACE "/$" "" path "${path}")
        if(mode MATCHES "^d")
            set(want drwxr-xr-x)
        elseif(path IN_LIST arg_PROGRAMS)
            set(want -rwxr-xr-x)
        else()
            set(want -rw-r--r--)
        endif()
        if(NOT owner STREQUAL "0/0" OR NOT mode STREQUAL want)
            message(FATAL_ERROR "${package}: ${name} is ${mode} ${owner}, not ${want} 0/0 (root)")
        endif()
    endforeach()
    list(LENGTH listing count)
    message(STATUS "${package}: ${count} entries, each root's (0/0) and 0755 or 0644")
endfunction()

# Fails unless the gzipped man page at PATH below ROOT is SOURCE_DIR's
# doc/listfilter.1.in with its title line filled in: the project's VERSION
# and, as an ISO date, the day the package's files are stamped with (the
# page's own time); and unless mandoc's lint finds nothing in it.
function(check_man_page root path package)
    if(NOT MANDOC)
        message(FATAL_ERROR "mandoc is not installed (./dev test installs it)")
    endif()
    get_filename_component(name "${package}" NAME)
    set(page "${CMAKE_CURRENT_BINARY_DIR}/man-page-of-${name}.1")
    gunzip("${root}" "${path}" "${page}" "${package}")
    file(READ "${page}" text)
    file(READ "${SOURCE_DIR}/doc/listfilter.1.in" template)
    file(TIMESTAMP "${root}/${path}" day "%Y-%m-%d" UTC)
    string(REGEX REPLACE "^[^\n]*\n" "" body "${text}")
    string(REGEX REPLACE "^[^\n]*\n" "" template_body "${template}")
    string(REGEX MATCH "^[^\n]*" title "${text}")
    set(want ".TH LISTFILTER 1 ${day} \"listfilter ${VERSION}\" \"User Commands\"")
    if(NOT title STREQUAL want)
        message(FATAL_ERROR "the man page in ${package} begins '${title}', not '${want}'")
    endif()
    if(NOT body STREQUAL template_body)
        message(FATAL_ERROR "the man page in ${package} is not doc/listfilter.1.in below its title line")
    endif()
    execute_process(COMMAND ${MANDOC} -T lint "${page}" OUTPUT_VARIABLE lint ERROR_VARIABLE lint
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT lint STREQUAL "")
        message(FATAL_ERROR "mandoc -T lint finds fault with the man page in ${package} (status ${result}):\n${lint}")
    endif()
    message(STATUS "${package}: the man page is titled '${title}', and mandoc's lint finds nothing in it")
endfunction()

# Fails unless each member of the ar archive DEB (a .deb) has the header
# dpkg-deb gives it: owner 0/0, mode 0644.
function(check_ar_members deb)
    file(SIZE "${deb}" end)
    set(at 8)
    while(at LESS end)
        file(READ "${deb}" header OFFSET ${at} LIMIT 60)
        if(NOT header MATCHES "^([^ ]+) +[0-9]+ +([0-9]+) +([0-9]+) +([0-7]+) +([0-9]+) +`\n$")
            message(FATAL_ERROR "${deb}: no ar member header at byte ${at}: '${header}'")
        endif()
        if(NOT "${CMAKE_MATCH_2}/${CMAKE_MATCH_3} ${CMAKE_MATCH_4}" STREQUAL "0/0 100644")
            message(FATAL_ERROR "${deb}: the ar member ${CMAKE_MATCH_1} is owned by "
                                "${CMAKE_MATCH_2}/${CMAKE_MATCH_3} with mode ${CMAKE_MATCH_4}, not 0/0 100644")
        endif()
        math(EXPR at "${at} + 60 + ${CMAKE_MATCH_5} + ${CMAKE_MATCH_5} % 2")
    endwhile()
    message(STATUS "${deb}: each ar member's header is 0/0 and 0644")
endfunction()
