cmake_minimum_required(VERSION 3.25)
# Runs the program of the .tar.gz TGZ in an empty root: a folder WORK/root
# that holds the program, as /listfilter, and error.log (LISTING), and
# nothing else, no /lib, no /dev, no /proc, made the root with chroot.  It
# must do there what the .deb's program, REFERENCE (which the case table
# holds to its bytes), does in a folder holding the same error.log:
#   - convert the listing: the same bytes, status and messages;
#   - with no error.log: the same status and message;
#   - with its output appended to error.log (>> error.log): the guard's
#     refusal, error.log left as it was;
#   - with its output on /dev/full, opened outside the root: the write's
#     failure;
# and leave nothing in the root but what was there.  The root is entered
# with CHROOT, which needs root: another user runs it in a user namespace
# of its own (unshare).
foreach(setting TGZ LISTING REFERENCE WORK CHROOT)
    if(NOT DEFINED ${setting})
        message(FATAL_ERROR "check-empty-root.cmake: ${setting} is not set")
    endif()
endforeach()
if(NOT EXISTS "${TGZ}")
    message(FATAL_ERROR "no package at ${TGZ}: cmake --build --preset native --target package")
endif()
set(root "${WORK}/root")
set(outside "${WORK}/outside")
set(unpacked "${WORK}/unpacked")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${unpacked}")
file(ARCHIVE_EXTRACT INPUT "${TGZ}" DESTINATION "${unpacked}" PATTERNS bin/listfilter)

# How this user enters the root: as root, chroot; else chroot in a user
# namespace where it is root.  (The test's command is skipped where
# neither can enter one: tests/packages/CMakeLists.txt.)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(enter "${CHROOT}")
if(NOT uid STREQUAL "0")
    set(enter unshare --user --map-root-user "${CHROOT}")
endif()
file(MAKE_DIRECTORY "${root}")
file(COPY_FILE "${unpacked}/bin/listfilter" "${root}/listfilter")

# run(VARIABLE WHERE REDIRECTION): runs the program in the root (WHERE is
# root), or the .deb's in the folder outside (WHERE is outside), with its
# standard output sent by the shell's REDIRECTION; sets VARIABLE to its
# status, standard output, standard error and what error.log then holds.
function(run variable where redirection)
    if(where STREQUAL "root")
        set(steps [[root=$1; shift; exec "$@" "$root" /listfilter]])
        set(folder "${root}")
        set(command ${enter})
    else()
        set(steps [[cd "$1" && shift && exec "$@"]])
        set(folder "${outside}")
        set(command "${REFERENCE}")
    endif()
    execute_process(COMMAND sh -c "${steps} ${redirection}" sh "${folder}" ${command}
                    WORKING_DIRECTORY "${folder}"
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(listing "none")
    if(EXISTS "${folder}/error.log")
        file(SHA256 "${folder}/error.log" listing)
    endif()
    string(LENGTH "${out}" length)
    string(SHA256 out "${out}")
    string(REPLACE "\n" "\\n" err "${err}")
    string(CONCAT result "status ${status}, ${length} bytes on standard output (SHA-256 ${out}), "
                         "standard error '${err}', error.log's SHA-256 ${listing}")
    set(${variable} "${result}" PARENT_SCOPE)
endfunction()

# root_holds(NAME...): fails unless the root holds those names alone.
function(root_holds)
    execute_process(COMMAND find . -mindepth 1 -printf "%P\n" WORKING_DIRECTORY "${root}"
                    OUTPUT_VARIABLE held COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "\n$" "" held "${held}")
    string(REPLACE "\n" ";" held "${held}")
    list(SORT held)
    set(expected ${ARGN})
    list(SORT expected)
    if(NOT held STREQUAL expected)
        message(FATAL_ERROR "the root holds '${held}', not '${expected}'")
    endif()
endfunction()

set(cases "the listing|listing|"
          "no error.log||"
          "the output appended to error.log|listing|>> error.log"
          "the output on /dev/full|listing|> /dev/full")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 name)
    list(GET case 1 listing)
    list(GET case 2 redirection)
    foreach(folder IN ITEMS "${root}" "${outside}")
        file(MAKE_DIRECTORY "${folder}")
        file(REMOVE "${folder}/error.log")
        if(listing)
            file(COPY_FILE "${LISTING}" "${folder}/error.log")
        endif()
    endforeach()
    set(names listfilter)
    if(listing)
        list(APPEND names error.log)
    endif()
    root_holds(${names})
    run(inside root "${redirection}")
    run(expected outside "${redirection}")
    if(NOT inside STREQUAL expected)
        message(FATAL_ERROR "${name}: in the empty root, the archive's program gives\n  ${inside}\n"
                            "where the .deb's gives\n  ${expected}")
    endif()
    if(name STREQUAL "the listing" AND NOT inside MATCHES "^status 0, [1-9][0-9]* bytes on standard output")
        message(FATAL_ERROR "the listing: in the empty root, the archive's program gives ${inside}")
    endif()
    root_holds(${names})
    list(JOIN names " and " held)
    message(STATUS "${name}, in a root that holds ${held} alone: ${inside}")
endforeach()
