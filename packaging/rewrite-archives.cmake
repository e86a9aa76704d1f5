# Run by CPack once it has made a package, before it copies it into the
# build folder (CPACK_POST_BUILD_SCRIPTS), so that the package holds the
# same bytes whoever builds it.  CPack 3.25's archives record each file's
# owner as the builder's uid and gid: a user's .tar.gz, unpacked by root
# into /usr/local as its README says, would leave that user owning a
# program on root's PATH.  So the .tar.gz is written again with GNU tar:
# every entry root's (0/0), 0755 for folders and programs and 0644 for the
# rest, names sorted, every time the sources' (SOURCE_DATE_EPOCH, which
# cpack-options.cmake sets), no name or time in the gzip header.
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
        execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
                                tar --create --format=ustar --sort=name --owner=0 --group=0
                                    --numeric-owner --mtime=@${epoch} -C "${tree}" -- ${top}
                        COMMAND gzip -9n
                        OUTPUT_FILE "${package}" RESULTS_VARIABLE results)
        if(NOT results STREQUAL "0;0")
            message(FATAL_ERROR "writing ${package} again with tar and gzip fails (${results})")
        endif()
        file(REMOVE_RECURSE "${tree}")
    endif()
endforeach()
