cmake_minimum_required(VERSION 3.25)
# Unpacks the .tar.gz TGZ into a throw-away folder, as a user would into
# /usr/local, and checks that every entry is root's with a standard mode,
# that it holds the program, its man page, the licence and a user's README
# (not the developer README with its build commands), and that the program
# runs cases of the table.
include(${CMAKE_CURRENT_LIST_DIR}/unpacked.cmake)
if(NOT EXISTS "${TGZ}")
    message(FATAL_ERROR "no package at ${TGZ}: cmake --build --preset native --target package")
endif()
set(root "${CMAKE_CURRENT_BINARY_DIR}/unpacked-tgz")
file(REMOVE_RECURSE "${root}")
file(ARCHIVE_EXTRACT INPUT "${TGZ}" DESTINATION "${root}")
check_owners_and_modes("${TGZ}" "${TGZ}" PROGRAMS bin/listfilter)

set(doc share/doc/listfilter)
check_files("${root}" "${TGZ}" bin/listfilter share/man/man1/listfilter.1.gz ${doc}/LICENSE ${doc}/README)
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

check_cases("${TGZ}" PROGRAM "${root}/bin/listfilter" PLATFORM posix
            CASES worked-example every-byte-in-body no-listing)
