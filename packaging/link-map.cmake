# Included by the package steps that say what a program has linked in
# (linked-in.cmake for the .tar.gz's, zip-notices.cmake for the ZIP's):
# reads the GNU ld link map MAP of PROGRAM, built in the folder BUILD, and
# sets
#   own       the object files of the build's own that the link loaded;
#   system    each other file it took a part of, FILE|MEMBER,MEMBER... (no
#             member for an object file loaded whole);
#   packages  the Debian package of each system file, in the link's
#             order, and for each PACKAGE, PACKAGE_files (the names of its
#             files) and PACKAGE_members (PATH|MEMBER,... for each archive).
include(${CMAKE_CURRENT_LIST_DIR}/debian-package.cmake)
foreach(setting MAP PROGRAM BUILD)
    if(NOT DEFINED ${setting} OR "${${setting}}" STREQUAL "")
        message(FATAL_ERROR "link-map.cmake: ${setting} is not set")
    endif()
endforeach()

# The map: the files loaded ("LOAD path", in the link's order), and the
# archive members the link took ("archive(member)" at the start of a line,
# in the section that says why each was taken).  Only the lines that
# start with no blank: the rest is the memory map, not needed here.
file(STRINGS "${MAP}" lines REGEX "^[^ \t]")
set(loaded "")
set(members "")
set(in_members OFF)
foreach(line IN LISTS lines)
    if(line STREQUAL "Archive member included to satisfy reference by file (symbol)")
        set(in_members ON)
    elseif(in_members AND line MATCHES "^([^ ]+)\\(([^() ]+)\\)( |$)")
        list(APPEND members "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}")
    elseif(line STREQUAL "LOAD linker stubs" OR line STREQUAL "LOAD dll stuff")
        # No file: where an arm64 link puts the veneers of its far branches,
        # and where a Windows link puts its import tables.
        set(in_members OFF)
    elseif(line MATCHES "^LOAD (.+)$")
        list(APPEND loaded "${CMAKE_MATCH_1}")
        set(in_members OFF)
    else()
        set(in_members OFF)
    endif()
endforeach()
if(NOT loaded OR NOT members)
    message(FATAL_ERROR "${MAP} names no file loaded or no archive member taken: not a GNU ld link map")
endif()

# What the link took: each object file loaded, and each archive with the
# members taken from it, in the link's order; the build's own (a relative
# path, or one in BUILD) apart.
set(own "")
set(system "")
foreach(file IN LISTS loaded)
    set(taken "")
    if(file MATCHES "\\.a$")
        foreach(member IN LISTS members)
            string(FIND "${member}" "${file}|" at)
            if(at EQUAL 0)
                string(LENGTH "${file}|" skip)
                string(SUBSTRING "${member}" ${skip} -1 name)
                list(APPEND taken "${name}")
            endif()
        endforeach()
        if(NOT taken)
            continue()
        endif()
    endif()
    string(FIND "${file}" "${BUILD}/" in_build)
    if(NOT IS_ABSOLUTE "${file}" OR in_build EQUAL 0)
        if(taken)
            message(FATAL_ERROR "${MAP}: the link took members of ${file}, an archive of the build's own: "
                                "the relink files hold object files alone")
        endif()
        list(APPEND own "${file}")
    else()
        string(REPLACE ";" "," taken "${taken}")
        list(APPEND system "${file}|${taken}")
    endif()
endforeach()

# The Debian package of each system file, and what the link took from it.
set(packages "")
foreach(entry IN LISTS system)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 file)
    file(REAL_PATH "${file}" real)
    debian_package_of(package "${file}")
    if(package STREQUAL "")
        message(FATAL_ERROR "${PROGRAM} holds parts of ${file}, and dpkg-query finds no "
                            "Debian package that holds it: its package must name what it links in")
    endif()
    get_filename_component(name "${real}" NAME)
    list(GET entry 1 taken)
    if(NOT taken STREQUAL "")
        list(APPEND ${package}_members "${real}|${taken}")
    endif()
    if(NOT package IN_LIST packages)
        list(APPEND packages ${package})
    endif()
    list(APPEND ${package}_files "${name}")
endforeach()
