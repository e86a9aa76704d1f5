cmake_minimum_required(VERSION 3.25)
# Unpacks the .tar.gz TGZ into a throw-away folder, as a user would into
# /usr/local, and checks that it holds the program, its man page, the
# licence and a user's README (not the developer README with its build
# commands), and that the program runs cases of the table.
if(NOT EXISTS "${TGZ}")
    message(FATAL_ERROR "no package at ${TGZ}: cmake --build --preset native --target package")
endif()
set(root "${CMAKE_CURRENT_BINARY_DIR}/unpacked-tgz")
file(REMOVE_RECURSE "${root}")
file(ARCHIVE_EXTRACT INPUT "${TGZ}" DESTINATION "${root}")

set(doc share/doc/listfilter)
set(expected bin/listfilter share/man/man1/listfilter.1.gz ${doc}/LICENSE ${doc}/README)
file(GLOB_RECURSE held LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
list(SORT held)
list(SORT expected)
if(NOT held STREQUAL expected)
    message(FATAL_ERROR "${TGZ} holds\n  ${held}\nnot\n  ${expected}")
endif()

execute_process(COMMAND gzip -dc "${root}/share/man/man1/listfilter.1.gz" OUTPUT_VARIABLE page)
file(READ "${SOURCE_DIR}/doc/listfilter.1" source)
if(NOT page STREQUAL source)
    message(FATAL_ERROR "the man page in ${TGZ} is not doc/listfilter.1")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${root}/${doc}/LICENSE" "${SOURCE_DIR}/LICENSE"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the LICENSE in ${TGZ} is not the project's")
endif()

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

execute_process(COMMAND "${RUN_CASES}" --program "${root}/bin/listfilter" --platform posix
                        "${TABLE}" worked-example every-byte-in-body no-listing
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the program from ${TGZ} fails the cases above")
endif()
