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
#     umask, and its Installed-Size the file system's folder sizes: it is
#     made again with dpkg-deb (below).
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

# Sets VARIABLE to the names, relative to TREE and sorted, of what find
# finds below TREE with the tests FIND_TEST...  Listed by find, in TREE,
# rather than by file(GLOB), which reads TREE's path as a pattern: a build
# folder named br[1] would match no name, or another folder's (br1).
function(tree_names variable tree)
    execute_process(COMMAND find . -mindepth 1 ${ARGN} -printf "%P\\n" WORKING_DIRECTORY "${tree}"
                    OUTPUT_VARIABLE names COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "\n$" "" names "${names}")
    string(REPLACE "\n" ";" names "${names}")
    list(SORT names)
    if(NOT names)
        message(FATAL_ERROR "${tree}: CPack put nothing in the package (CPack 3.25 lists what it packs "
                            "with a glob of its staging folder's path, which finds nothing when that path has a [)")
    endif()
    set(${variable} "${names}" PARENT_SCOPE)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.tar\\.gz$")
        set(tree "${package}.tree")
        unpack("${package}" "${tree}")
        tree_names(top "${tree}" -maxdepth 1)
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
        tree_names(files "${tree}" ! -type d)
        execute_process(COMMAND touch --no-dereference --date=@${epoch} -- ${files}
                        WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
        file(REMOVE "${package}")
        execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC --unset=ZIPOPT ${zip} -q -X -D -9 "${package}" ${files}
                        WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
        file(REMOVE_RECURSE "${tree}")
    endif()
endforeach()

# The .deb, made again with dpkg-deb from what CPack put in it, with the
# Installed-Size dpkg-gencontrol would compute: CPack's adds each staged
# folder's own size on disk to the files' sizes, which differs from one
# file system to another (4 KiB a folder on ext4, less on a tmpfs), so two
# builds would differ in that field.  dpkg-gencontrol counts 1 KiB for
# each started KiB of a file and 1 for each folder, the top one among
# them; DEBIAN/, which dpkg does not install, is left out, as it is of a
# staged tree that has none yet.  find lists the tree, for the reason
# tree_names gives.  The package holds no links (packages/deb refuses
# one), so no hard link is counted twice.  The Depends field is CPack's,
# from dpkg-shlibdeps on the programs CPack 3.25 finds in the staged tree
# with file(GLOB_RECURSE): under a build folder whose path has a [
# it finds none and writes no Depends, and the package is refused here
# rather than made depending on nothing.  dpkg-deb writes its ar
# member headers root's and 0644, whatever the builder's umask, and, with
# SOURCE_DATE_EPOCH, every time the sources'; its compression is named
# here, so DPKG_DEB_COMPRESSOR_TYPE and _LEVEL in the environment do not
# change it, and TAR_OPTIONS is unset for the tar it runs.
function(installed_size variable tree)
    execute_process(COMMAND find . -mindepth 1 -path ./DEBIAN -prune -o -printf "%y %s %P\\n"
                    WORKING_DIRECTORY "${tree}" OUTPUT_VARIABLE entries COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[^\n]+" entries "${entries}")
    if(NOT entries)
        message(FATAL_ERROR "${tree}: the package installs nothing (CPack 3.25 lists what it packs "
                            "with a glob of its staging folder's path, which finds nothing when that path has a [)")
    endif()
    set(size 1)
    foreach(entry IN LISTS entries)
        string(REGEX MATCH "^(.) ([0-9]+) (.*)$" matched "${entry}")
        if(CMAKE_MATCH_1 STREQUAL "l")
            message(FATAL_ERROR "${tree}/${CMAKE_MATCH_3}: a link in the package, which its Installed-Size does not count")
        elseif(CMAKE_MATCH_1 STREQUAL "d")
            math(EXPR size "${size} + 1")
        else()
            math(EXPR size "${size} + (${CMAKE_MATCH_2} + 1023) / 1024")
        endif()
    endforeach()
    set(${variable} ${size} PARENT_SCOPE)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.deb$")
        set(tree "${package}.tree")
        file(REMOVE_RECURSE "${tree}")
        set(dpkg_deb ${CMAKE_COMMAND} -E env LC_ALL=C --unset=TAR_OPTIONS dpkg-deb)
        execute_process(COMMAND ${dpkg_deb} --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
        execute_process(COMMAND chmod -R u=rwX,go=rX "${tree}" COMMAND_ERROR_IS_FATAL ANY)
        installed_size(size "${tree}")
        file(READ "${tree}/DEBIAN/control" control)
        string(REGEX REPLACE "(^|\n)Installed-Size: [0-9]+\n" "\\1Installed-Size: ${size}\n" fixed "${control}")
        if(fixed STREQUAL control AND NOT control MATCHES "(^|\n)Installed-Size: ${size}\n")
            message(FATAL_ERROR "${package}: its control file has no Installed-Size field:\n${control}")
        endif()
        if(NOT control MATCHES "(^|\n)Depends: [^\n]")
            message(FATAL_ERROR "${package}: its control file has no Depends field (CPack finds no program "
                                "to read under a build folder whose path has a [ in it):\n${control}")
        endif()
        file(WRITE "${tree}/DEBIAN/control" "${fixed}")
        file(REMOVE "${package}")
        execute_process(COMMAND ${dpkg_deb} --root-owner-group -Zgzip -z9 --build "${tree}" "${package}"
                        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
        file(REMOVE_RECURSE "${tree}")
    endif()
endforeach()
