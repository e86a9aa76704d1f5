# How packaging/make-packages.cmake packs a staged folder into each kind of
# package, so that the package holds the same bytes whoever builds it,
# under any umask, time zone, locale or path, and whatever options the
# builder's environment gives tar, gzip, zip and dpkg-deb: every entry
# root's (0/0), 0755 for folders and programs and 0644 for the rest,
# names sorted, every time the sources' (EPOCH, in seconds), no name or
# time in a gzip header.  Every folder is listed with find, never with
# file(GLOB), which reads the folder's path as a pattern: a build folder
# named br[1] would match no name, or another folder's (br1).

# tree_names(VARIABLE TREE [FIND_TEST...]): sets VARIABLE to the names,
# relative to TREE and sorted, of what find finds below TREE with the
# tests FIND_TEST...; fails when it finds nothing.
function(tree_names variable tree)
    execute_process(COMMAND find . -mindepth 1 ${ARGN} -printf "%P\\n" WORKING_DIRECTORY "${tree}"
                    OUTPUT_VARIABLE names COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "\n$" "" names "${names}")
    string(REPLACE "\n" ";" names "${names}")
    list(SORT names)
    if(NOT names)
        message(FATAL_ERROR "${tree}: nothing to pack")
    endif()
    set(${variable} "${names}" PARENT_SCOPE)
endfunction()

# settle(TREE EPOCH): gives everything in TREE, TREE itself included,
# standard modes, whatever the umask it was made under (0755 for folders
# and for files anyone may run, 0644 for the rest), and the time EPOCH.
function(settle tree epoch)
    execute_process(COMMAND chmod -R u=rwX,go=rX "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND find . -exec touch --no-dereference --date=@${epoch} -- {} +
                    WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# pack_tgz(TREE PACKAGE EPOCH): the .tar.gz PACKAGE of what TREE holds,
# with no top folder of its own, written with GNU tar and gzip.
function(pack_tgz tree package epoch)
    settle("${tree}" ${epoch})
    tree_names(top "${tree}" -maxdepth 1)
    file(REMOVE "${package}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C --unset=TAR_OPTIONS
                            tar --create --format=ustar --sort=name --owner=0 --group=0
                                --numeric-owner --mtime=@${epoch} -C "${tree}" -- ${top}
                    COMMAND ${CMAKE_COMMAND} -E env --unset=GZIP gzip -9n
                    OUTPUT_FILE "${package}" RESULTS_VARIABLE results)
    if(NOT results STREQUAL "0;0")
        message(FATAL_ERROR "tar and gzip cannot write ${package} (${results})")
    endif()
endfunction()

# pack_zip(TREE PACKAGE EPOCH): the ZIP PACKAGE of the files TREE holds,
# written with Info-ZIP's zip: its times are DOS times, in no zone, so
# they are written as UTC rather than in the builder's zone, and without
# the extra fields (-X) that would hold the builder's uid and gid; no
# entry for a folder.
function(pack_zip tree package epoch)
    find_program(zip zip)
    if(NOT zip)
        message(FATAL_ERROR "zip is not installed (Debian package zip): it writes the ZIP")
    endif()
    settle("${tree}" ${epoch})
    tree_names(files "${tree}" ! -type d)
    file(REMOVE "${package}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC --unset=ZIPOPT ${zip} -q -X -D -9 "${package}" ${files}
                    WORKING_DIRECTORY "${tree}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# installed_size(VARIABLE TREE): the .deb's Installed-Size, as
# dpkg-gencontrol counts it, and not from the file system's folder sizes,
# which differ from one to another (4 KiB a folder on ext4, less on a
# tmpfs): 1 KiB for each started KiB of a file and 1 for each folder, the
# top one among them; DEBIAN/, which dpkg does not install, is left out.
# The package holds no links (packages/deb refuses one), so no hard link
# is counted twice.
function(installed_size variable tree)
    execute_process(COMMAND find . -mindepth 1 -path ./DEBIAN -prune -o -printf "%y %s %P\\n"
                    WORKING_DIRECTORY "${tree}" OUTPUT_VARIABLE entries COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[^\n]+" entries "${entries}")
    if(NOT entries)
        message(FATAL_ERROR "${tree}: the package installs nothing")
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

# pack_deb(TREE PACKAGE EPOCH FIELD...): the .deb PACKAGE of what TREE
# holds, its control file the FIELDs ("Name: value", in order), with
# Installed-Size after the first four, and its md5sums; written with
# dpkg-deb, which writes its ar member headers root's and 0644 whatever
# the builder's umask and, with SOURCE_DATE_EPOCH, every time the
# sources'.  Its compression is named here, so DPKG_DEB_COMPRESSOR_TYPE
# and _LEVEL in the environment do not change it, and TAR_OPTIONS is unset
# for the tar it runs.  A package with no Depends field, whose program
# dpkg-shlibdeps could not read, is refused rather than made depending on
# nothing.
function(pack_deb tree package epoch)
    set(fields ${ARGN})
    if(NOT fields MATCHES "(^|;)Depends: [^;]")
        message(FATAL_ERROR "${package}: no Depends field among its control fields: ${fields}")
    endif()
    file(REMOVE_RECURSE "${tree}/DEBIAN")
    installed_size(size "${tree}")
    list(INSERT fields 4 "Installed-Size: ${size}")
    list(JOIN fields "\n" control)
    tree_names(files "${tree}" -type f)
    set(md5sums "")
    foreach(file IN LISTS files)
        file(MD5 "${tree}/${file}" sum)
        string(APPEND md5sums "${sum}  ${file}\n")
    endforeach()
    file(WRITE "${tree}/DEBIAN/control" "${control}\n")
    file(WRITE "${tree}/DEBIAN/md5sums" "${md5sums}")
    settle("${tree}" ${epoch})
    file(REMOVE "${package}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C --unset=TAR_OPTIONS SOURCE_DATE_EPOCH=${epoch}
                            dpkg-deb --root-owner-group -Zgzip -z9 --build "${tree}" "${package}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()
