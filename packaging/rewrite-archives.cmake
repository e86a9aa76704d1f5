# Run by CPack once it has made a package, before it copies it into the
# build folder (CPACK_POST_BUILD_SCRIPTS), so that the package holds the
# same bytes whoever builds it, under any umask, time zone or locale, and
# whatever options the builder's environment gives tar, gzip and zip.
#   - CPack 3.25's archives record the builder's uid and gid, and it has no
#     setting to change that: a user's .tar.gz, unpacked by root into
#     /usr/local as its README says, would leave that user owning a program
#     on root's PATH.  So the .tar.gz is written again with GNU tar: every
#     entry root's (0/0), 0755 for folders and programs and 0644 for the
#     rest, names sorted, every time the sources' (SOURCE_DATE_EPOCH, which
#     cpack-options.cmake sets), no name or time in the gzip header.
#   - The ZIP likewise, with Info-ZIP's zip (below).
#   - The .deb's entries are root's already, but its ar member headers carry
#     the modes its three members were written with, under the builder's
#     umask: those are set to 0644 in place, as dpkg-deb writes them.
set(epoch $ENV{SOURCE_DATE_EPOCH})
if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${epoch}', not a number of seconds")
endif()

# Unpacks ARCHIVE into a fresh folder TREE, with modes made 0755 for
# folders and for files anyone may run, 0644 for the rest, whatever the
# builder's umask.
function(unpack archive tree)
    file(REMOVE_RECURSE "${tree}")
    file(MAKE_DIRECTORY "${tree}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${archive}" WORKING_DIRECTORY "${tree}"
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND chmod -R u=rwX,go=rX "${tree}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.tar\\.gz$")
        set(tree "${package}.tree")
        unpack("${package}" "${tree}")
        file(GLOB top RELATIVE "${tree}" "${tree}/*")
        list(SORT top)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C --unset=TAR_OPTIONS
                                tar --create --format=ustar --sort=name --owner=0 --group=0
                                    --numeric-owner --mtime=@${epoch} -C "${tree}" -- ${top}
                        COMMAND ${CMAKE_COMMAND} -E env --unset=GZIP gzip -9n
                        OUTPUT_FILE "${package}" RESULTS_VARIABLE results)
        if(NOT results STREQUAL "0;0")
            message(FATAL_ERROR "writing ${package} again with tar and gzip fails (${results})")
        endif()
        file(REMOVE_RECURSE "${tree}")
    endif()
endforeach()

# The ZIP, written again with Info-ZIP's zip: its times are DOS times, in
# no zone, so they are written as UTC rather than in the builder's zone,
# and without the extra fields (-X) that would hold the builder's uid and
# gid; names sorted, no entry for the folder.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.zip$")
        find_program(zip zip)
        if(NOT zip)
            message(FATAL_ERROR "zip is not installed (Debian package zip): it writes the ZIP")
        endif()
        set(tree "${package}.tree")
        unpack("${package}" "${tree}")
        file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/*")
        list(SORT files)
        execute_process(COMMAND touch --no-dereference --date=@${epoch} -- ${files}
                        WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
        file(REMOVE "${package}")
        execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC --unset=ZIPOPT ${zip} -q -X -D -9 "${package}" ${files}
                        WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
        file(REMOVE_RECURSE "${tree}")
    endif()
endforeach()

# The header of an ar member is 60 bytes of text: name (16), time (12),
# uid (6), gid (6), mode (8, octal), size (10), and "`\n"; the member's
# bytes follow, padded to an even length.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.deb$")
        set(mode "${package}.mode")
        file(WRITE "${mode}" "100644  ")
        file(SIZE "${package}" end)
        set(at 8)
        while(at LESS end)
            file(READ "${package}" header OFFSET ${at} LIMIT 60)
            string(SUBSTRING "${header}" 48 10 size)
            string(STRIP "${size}" size)
            if(NOT header MATCHES "`\n$" OR NOT size MATCHES "^[0-9]+$")
                message(FATAL_ERROR "${package}: no ar member header at byte ${at}")
            endif()
            math(EXPR field "${at} + 40")
            execute_process(COMMAND dd if=${mode} of=${package} bs=1 seek=${field} conv=notrunc status=none
                            COMMAND_ERROR_IS_FATAL ANY)
            math(EXPR at "${at} + 60 + ${size} + ${size} % 2")
        endwhile()
        file(REMOVE "${mode}")
    endif()
endforeach()
