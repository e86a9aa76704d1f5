cmake_minimum_required(VERSION 3.25)
# Unpacks the .tar.gz TGZ into a throw-away folder, as a user would into
# /usr/local, and checks that
#   - every entry is root's with a standard mode;
#   - it holds the program, its man page, the licence, a user's README (not
#     the developer README with its build commands), the notices and
#     licence texts of what is linked in (linked-in/) and the relink files
#     (lib/listfilter/), and nothing else;
#   - the program is a static PIE for PROCESSOR, hardened as the .deb's
#     is, as READELF reads it: a position-independent executable (ELF type
#     DYN, flagged PIE) with no interpreter and no NEEDED entry, full RELRO
#     and immediate binding; hardening-check cannot read a static PIE (it
#     takes one without an interpreter for a shared library, and looks for
#     the stack protector and the checked calls among imported symbols),
#     so the stack protector and the checked copy of check-deb are shown
#     by NM in the relink files: their object files call __stack_chk_fail
#     and __memcpy_chk, and linked again as the README says, they give the
#     program's very bytes once stripped as the package step strips it
#     (STRIP), with the compiler and C library of this build;
#   - the program passes the whole case table (a cross build's under
#     LAUNCHER, its emulator's words);
#   - the README says the program needs no library, names the processor
#     and the oldest Linux the program's ELF note says it starts on, and
#     names each Debian package whose files the link took parts of, as the
#     build's link map MAP records them (the object files loaded, the
#     archives members were taken from), with its version and its source
#     package's (and, for a cross toolchain's package, the source package
#     out of whose sources it is built, as its Built-Using names it: for
#     the C library, the source the README asks to be given); each one's
#     copyright file is in linked-in/, as are the licence texts the
#     README points to, as the system has them;
#   - the README's install, relink and removal commands work as written,
#     the removal taking away the folders the install made (lib/ among
#     them, which a system may not have); the Debian package it says
#     to install for the relink gives the compiler it runs (COMPILER) and
#     depends on the package of the C library linked in.
include(${CMAKE_CURRENT_LIST_DIR}/unpacked.cmake)
if(NOT EXISTS "${TGZ}")
    message(FATAL_ERROR "no package at ${TGZ}: cmake --build --preset native --target package")
endif()
set(root "${CMAKE_CURRENT_BINARY_DIR}/unpacked-tgz")
file(REMOVE_RECURSE "${root}")
file(ARCHIVE_EXTRACT INPUT "${TGZ}" DESTINATION "${root}")
check_owners_and_modes("${TGZ}" "${TGZ}" PROGRAMS bin/listfilter)

set(doc share/doc/listfilter)
list_files(linked_in "${root}/${doc}/linked-in")
list_files(relink "${root}/lib/listfilter")
list(TRANSFORM linked_in PREPEND ${doc}/linked-in/)
list(TRANSFORM relink PREPEND lib/listfilter/)
foreach(file IN LISTS relink)
    if(NOT file MATCHES "\\.o$")
        message(FATAL_ERROR "${TGZ} holds ${file}, which is no object file, among the relink files")
    endif()
endforeach()
check_files("${root}" "${TGZ}" bin/listfilter share/man/man1/listfilter.1.gz ${doc}/LICENSE ${doc}/README
            ${linked_in} ${relink})
check_man_page("${root}" share/man/man1/listfilter.1.gz "${TGZ}")
check_same("${root}" ${doc}/LICENSE "${SOURCE_DIR}/LICENSE" "${TGZ}")

file(STRINGS "${root}/${doc}/README" readme)
list(GET readme 0 title)
if(NOT title STREQUAL "listfilter ${VERSION}")
    message(FATAL_ERROR "the README in ${TGZ} begins '${title}', not 'listfilter ${VERSION}'")
endif()
foreach(line IN LISTS readme)
    if(line MATCHES "cmake|ctest|\\./dev")
        message(FATAL_ERROR "the README in ${TGZ} speaks of building: '${line}'")
    endif()
endforeach()
file(READ "${root}/${doc}/README" text)
string(REGEX REPLACE "[ \n]+" " " text "${text}")

# The program as its loader sees it.
set(program "${root}/bin/listfilter")
function(readelf variable option)
    execute_process(COMMAND ${READELF} --wide ${option} "${program}" OUTPUT_VARIABLE out RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${READELF} ${option} cannot read ${program}")
    endif()
    set(${variable} "${out}" PARENT_SCOPE)
endfunction()
readelf(header --file-header)
readelf(segments --program-headers)
readelf(dynamic --dynamic)
readelf(notes --notes)
if(NOT header MATCHES "Type: +DYN ")
    message(FATAL_ERROR "${program} is not position-independent (ELF type DYN):\n${header}")
endif()
foreach(check "INTERP=an interpreter" "NEEDED=a NEEDED entry")
    string(REGEX REPLACE "=.*" "" what "${check}")
    string(REGEX REPLACE "^[^=]*=" "" name "${check}")
    if(segments MATCHES "${what}" OR dynamic MATCHES "\\(${what}\\)")
        message(FATAL_ERROR "${program} has ${name}: it is not linked statically\n${segments}${dynamic}")
    endif()
endforeach()
if(NOT segments MATCHES "\n +GNU_RELRO ")
    message(FATAL_ERROR "${program} has no RELRO segment:\n${segments}")
endif()
if(NOT dynamic MATCHES "\\(FLAGS\\) +BIND_NOW" OR NOT dynamic MATCHES "\\(FLAGS_1\\) +Flags: NOW PIE")
    message(FATAL_ERROR "${program} is not flagged for immediate binding (BIND_NOW, NOW) and as a PIE:\n${dynamic}")
endif()
if(NOT notes MATCHES "OS: Linux, ABI: ([0-9.]+)")
    message(FATAL_ERROR "${program} has no ELF note of the oldest Linux it starts on:\n${notes}")
endif()
set(kernel ${CMAKE_MATCH_1})
message(STATUS "${program}: a static PIE, with no interpreter and no NEEDED entry, full RELRO and "
               "immediate binding, for Linux ${kernel} and later")
foreach(said "needs no library" "for Linux on ${PROCESSOR}," "from Linux ${kernel} on")
    string(FIND "${text}" "${said}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the README in ${TGZ} does not say '${said}'")
    endif()
endforeach()

# The hardening the relink files' object files were compiled with.
foreach(call __stack_chk_fail __memcpy_chk)
    set(found "")
    foreach(file IN LISTS relink)
        execute_process(COMMAND ${NM} --undefined-only "${root}/${file}" OUTPUT_VARIABLE symbols
                        COMMAND_ERROR_IS_FATAL ANY)
        if(symbols MATCHES " U ${call}\n")
            set(found "${file}")
        endif()
    endforeach()
    if(NOT found)
        message(FATAL_ERROR "no relink file of ${TGZ} calls ${call}")
    endif()
    message(STATUS "${found} calls ${call}")
endforeach()

# What is linked in, as the link map names it: the files loaded that are
# not the build's own (a relative path), and the archives members were
# taken from.
file(STRINGS "${MAP}" lines REGEX "^(LOAD /.*\\.o|/[^ ]+\\.a\\([^ ]+\\)( .*)?)$")
list(TRANSFORM lines REPLACE "^LOAD |\\(.*$" "")
list(REMOVE_DUPLICATES lines)
set(packages "")
set(c_library "") # the package that libc.a comes from
foreach(file IN LISTS lines)
    package_of(owner "${file}" "which ${MAP} names")
    if(NOT owner IN_LIST packages)
        list(APPEND packages ${owner})
    endif()
    get_filename_component(name "${file}" NAME)
    if(name STREQUAL "libc.a")
        set(c_library ${owner})
    endif()
endforeach()
if(NOT packages)
    message(FATAL_ERROR "${MAP} names nothing linked in")
endif()
foreach(package IN LISTS packages)
    execute_process(COMMAND dpkg-query --show "--showformat=\${Version} \${source:Package} \${source:Version}" ${package}
                    OUTPUT_VARIABLE fields COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE " " ";" fields "${fields}")
    list(GET fields 0 version)
    list(GET fields 1 source)
    list(GET fields 2 source_version)
    foreach(said "Debian package ${package} ${version}," "source package ${source} ${source_version}")
        string(FIND "${text}" "${said}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "the README in ${TGZ} does not name '${said}', of which the link took parts")
        endif()
    endforeach()
    # A cross toolchain's package is built out of the sources of another
    # source package, one of those its Built-Using names: the README names
    # it, and for the C library, asks for its source.
    execute_process(COMMAND dpkg-query --show "--showformat=\${Built-Using}" ${package}
                    OUTPUT_VARIABLE built_using COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[^, ]+ \\(= [^)]+\\)" built_using "${built_using}")
    set(code "${source} ${source_version}")
    if(built_using)
        set(code "")
        foreach(entry IN LISTS built_using)
            string(REGEX REPLACE "^([^ ]+) \\(= ([^)]+)\\)$" "\\1 \\2" entry "${entry}")
            string(FIND "${text}" "out of the sources of ${entry}." at)
            if(at GREATER -1)
                set(code "${entry}")
            endif()
        endforeach()
        if(NOT code)
            message(FATAL_ERROR "the README in ${TGZ} does not say out of which sources ${package} is built "
                                "(of those its Built-Using names: ${built_using})")
        endif()
    endif()
    set(said "the C library's source, the Debian source package ${code},")
    string(FIND "${text}" "${said}" at)
    if(package STREQUAL c_library AND at EQUAL -1)
        message(FATAL_ERROR "the README in ${TGZ} does not ask for '${said}'")
    endif()
    file(REAL_PATH "/usr/share/doc/${package}/copyright" copyright)
    check_same("${root}" ${doc}/linked-in/${package}.copyright "${copyright}" "${TGZ}")
    message(STATUS "linked in: ${package} ${version}, from ${source} ${source_version} (code: ${code})")
endforeach()
# Each file of linked-in/ is the README's: a package's notices, or a
# licence text, as the system has it, that the README points to.
foreach(file IN LISTS linked_in)
    get_filename_component(name "${file}" NAME)
    string(FIND "${text}" "linked-in/${name}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the README in ${TGZ} does not point to ${file}")
    endif()
    if(NOT name MATCHES "\\.copyright$")
        check_same("${root}" "${file}" "/usr/share/common-licenses/${name}" "${TGZ}")
    endif()
endforeach()

# The package the README names for the relink: it holds a file that is
# the compiler's command (its real path the same), and depends, directly
# or not, on the package of the C library linked in.
file(REAL_PATH "${COMPILER}" compiler)
execute_process(COMMAND dpkg-query --search "${compiler}" RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(text MATCHES "\"sudo apt install ([^\" ]+)\" installs both")
    set(named ${CMAKE_MATCH_1})
    execute_process(COMMAND dpkg-query --listfiles ${named} OUTPUT_VARIABLE files COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[^\n]+" files "${files}")
    set(gives OFF)
    foreach(file IN LISTS files)
        file(REAL_PATH "${file}" real)
        if(real STREQUAL compiler AND NOT IS_DIRECTORY "${file}")
            set(gives ON)
        endif()
    endforeach()
    execute_process(COMMAND apt-cache depends --recurse --important ${named} OUTPUT_VARIABLE depends
                    COMMAND_ERROR_IS_FATAL ANY)
    if(NOT gives OR NOT depends MATCHES "(^|\n)${c_library}\n")
        message(FATAL_ERROR "the README in ${TGZ} says to install ${named} for the relink, which "
                            "gives no ${compiler} or does not depend on ${c_library}")
    endif()
    message(STATUS "the relink's package, ${named}, gives ${compiler} and depends on ${c_library}")
elseif(result EQUAL 0)
    message(FATAL_ERROR "the README in ${TGZ} names no Debian package that gives the relink's compiler, "
                        "${compiler}, and the static C library")
endif()

check_cases("${TGZ}" PROGRAM "${program}" PLATFORM posix LAUNCHER ${LAUNCHER})

# The README's commands, as written but for sudo, the folder (a throw-away
# one laid out as Debian makes /usr/local, whose name holds a space, a
# quote and a $, given to the shell in a variable, never in the script's
# text) and the package's own folder as the current one: the install
# leaves every file root's when root runs it, and the removal leaves the
# folder as it was before the install.
# A section of the README is a heading underlined with dashes; its
# commands are its lines indented by four spaces.
set(previous "")
set(section "")
foreach(line IN LISTS readme)
    if(line MATCHES "^-+$")
        set(section "${previous}")
    elseif(line MATCHES "^    ([a-z].*)$")
        string(MAKE_C_IDENTIFIER "${section}" key)
        list(APPEND commands_${key} "${CMAKE_MATCH_1}")
    endif()
    set(previous "${line}")
endforeach()
set(local "${CMAKE_CURRENT_BINARY_DIR}/usr local's $x")
set(home "${CMAKE_CURRENT_BINARY_DIR}/home")
file(REMOVE_RECURSE "${local}" "${home}")
# No lib/: the install makes it, and the removal must take it away.
file(MAKE_DIRECTORY "${local}/bin" "${local}/share/man" "${home}")
set(commands ${commands_Installing})
list(LENGTH commands count)
if(count LESS 2 OR NOT commands_Relinking)
    message(FATAL_ERROR "the README in ${TGZ} gives no install, relink and removal commands")
endif()
list(POP_FRONT commands install)
function(run_commands)
    list(TRANSFORM ARGN REPLACE "^sudo " "")
    list(TRANSFORM ARGN REPLACE "/usr/local( |/|$)" "\"$usr_local\"\\1")
    list(JOIN ARGN "\n" script)
    get_filename_component(folder "${TGZ}" DIRECTORY)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "HOME=${home}" "usr_local=${local}" sh -e -x -c "${script}"
                    WORKING_DIRECTORY "${folder}"
                    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the README's commands in ${TGZ} fail:\n${log}")
    endif()
endfunction()
function(tree variable)
    execute_process(COMMAND find . -printf "%M %u %P\n" WORKING_DIRECTORY "${local}"
                    OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" listing "${listing}")
    list(SORT listing)
    set(${variable} "${listing}" PARENT_SCOPE)
endfunction()
tree(before)
run_commands("${install}")
if(NOT EXISTS "${local}/bin/listfilter")
    message(FATAL_ERROR "the README's install command does not install bin/listfilter")
endif()
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
    execute_process(COMMAND find . ! -user 0 WORKING_DIRECTORY "${local}" OUTPUT_VARIABLE foreign)
    if(NOT foreign STREQUAL "")
        message(FATAL_ERROR "the README's install, run by root, leaves files root does not own:\n${foreign}")
    endif()
else()
    # On a line of its own that begins "skipped: ", as ./dev test lists
    # the tests that left out a part of their work.
    message(NOTICE "skipped: the README's install is not run by root here, so it is not shown to leave "
                   "every file root's")
endif()
# The relink, in the installed folder: the program's bytes again.
run_commands(${commands_Relinking})
set(relinked "${home}/listfilter")
execute_process(COMMAND ${STRIP} --remove-section=.comment --remove-section=.note "${relinked}"
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${relinked}" "${program}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the README's relink commands make ${relinked}, which, stripped, is not ${program}")
endif()
message(STATUS "the README's relink commands give the program's bytes again")
run_commands(${commands})
tree(after)
if(NOT after STREQUAL before)
    message(FATAL_ERROR "after the README's install and removal, the folder holds\n  ${after}\nnot\n  ${before}")
endif()
message(STATUS "the README's install and removal leave the folder as it was")
