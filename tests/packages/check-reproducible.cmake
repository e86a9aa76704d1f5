cmake_minimum_required(VERSION 3.25)
# Builds the packages of SOURCE_DIR twice, in fresh folders WORK/a and WORK/b
# one after the other, configured with OPTIONS, and fails unless each of
# FILES (names in a build folder) has the same bytes in both and unless the
# files of ARCHIVE, and the header of the Windows EXE if one is named, carry
# the time of the sources: the last commit's in a git work tree, else the
# date of the latest entry of packaging/changelog.
# With VARIANTS, two more builds: one of a copy of the sources outside git,
# stamped with the changelog's date, and one with SOURCE_DATE_EPOCH set,
# stamped with that.
unset(ENV{SOURCE_DATE_EPOCH})

function(build folder source)
    file(REMOVE_RECURSE "${folder}")
    execute_process(COMMAND ${CMAKE_COMMAND} -S "${source}" -B "${folder}" -G "${GENERATOR}"
                            -DBUILD_TESTING=OFF ${OPTIONS}
                    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE result)
    if(result EQUAL 0)
        execute_process(COMMAND ${CMAKE_COMMAND} --build "${folder}" --target package --parallel 4
                        OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE result)
    endif()
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "building the packages in ${folder} fails:\n${log}")
    endif()
endfunction()

# The date of the latest entry of SOURCE's changelog, in seconds since 1970.
function(changelog_time variable source)
    file(STRINGS "${source}/packaging/changelog" trailer REGEX "^ -- " LIMIT_COUNT 1)
    string(REGEX REPLACE "^.*>  " "" date "${trailer}")
    execute_process(COMMAND date -u -d "${date}" +%s OUTPUT_VARIABLE time RESULT_VARIABLE result
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "date cannot read the changelog's date '${date}'")
    endif()
    set(${variable} ${time} PARENT_SCOPE)
endfunction()

# The four bytes at OFFSET in FILE, least significant first, as a number.
function(little_endian variable file offset)
    file(READ "${file}" hex OFFSET ${offset} LIMIT 4 HEX)
    string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" hex "${hex}")
    math(EXPR value "0x${hex}")
    set(${variable} ${value} PARENT_SCOPE)
endfunction()

# Fails unless every file in ARCHIVE of FOLDER, and its EXE if any, is
# stamped TIME.
function(check_stamps folder time why)
    set(unpacked "${folder}/unpacked")
    file(REMOVE_RECURSE "${unpacked}")
    file(ARCHIVE_EXTRACT INPUT "${folder}/${ARCHIVE}" DESTINATION "${unpacked}")
    file(GLOB_RECURSE held LIST_DIRECTORIES false "${unpacked}/*")
    foreach(file IN LISTS held)
        file(TIMESTAMP "${file}" stamp "%s" UTC)
        if(NOT stamp STREQUAL time)
            message(FATAL_ERROR "${file} in ${ARCHIVE} is stamped ${stamp}, not ${time}, ${why}")
        endif()
    endforeach()
    if(EXE)
        # The PE header's TimeDateStamp: four bytes, eight after the
        # signature whose offset the DOS header holds at 0x3C.
        little_endian(signature "${folder}/${EXE}" 60)
        math(EXPR at "${signature} + 8")
        little_endian(stamp "${folder}/${EXE}" ${at})
        if(NOT stamp STREQUAL time)
            message(FATAL_ERROR "${EXE}'s header is stamped ${stamp}, not ${time}, ${why}")
        endif()
    endif()
    message(STATUS "${folder}: stamped ${time}, ${why}")
endfunction()

build("${WORK}/a" "${SOURCE_DIR}")
# Let the clock move on, so that anything stamped with it differs.
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.5)
build("${WORK}/b" "${SOURCE_DIR}")
foreach(file IN LISTS FILES)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/a/${file}" "${WORK}/b/${file}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "two builds of the same sources give two different ${file}")
    endif()
    message(STATUS "${file}: the same bytes from both builds")
endforeach()

execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --show-prefix
                OUTPUT_VARIABLE prefix RESULT_VARIABLE result ERROR_QUIET)
if(result EQUAL 0 AND prefix STREQUAL "\n")
    execute_process(COMMAND git -C "${SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE)
    check_stamps("${WORK}/a" "${time}" "the time of the last commit")
else()
    changelog_time(time "${SOURCE_DIR}")
    check_stamps("${WORK}/a" "${time}" "the date of the changelog")
endif()

if(VARIANTS)
    # A copy of the sources that is no git work tree of its own, as from a
    # source archive: in a git work tree the files git tracks, and nothing a
    # developer keeps beside them (a named pipe there would hold the copy
    # for ever); elsewhere everything but hidden files and the build folders.
    set(copy "${WORK}/sources")
    file(REMOVE_RECURSE "${copy}")
    execute_process(COMMAND git -C "${SOURCE_DIR}" ls-files
                    OUTPUT_VARIABLE tracked RESULT_VARIABLE result ERROR_QUIET)
    if(result EQUAL 0 AND NOT tracked STREQUAL "")
        string(REGEX REPLACE "\n$" "" tracked "${tracked}")
        string(REPLACE "\n" ";" tracked "${tracked}")
        foreach(file IN LISTS tracked)
            if(EXISTS "${SOURCE_DIR}/${file}") # not deleted in the work tree
                get_filename_component(folder "${copy}/${file}" DIRECTORY)
                file(COPY "${SOURCE_DIR}/${file}" DESTINATION "${folder}")
            endif()
        endforeach()
    else()
        file(GLOB entries LIST_DIRECTORIES true "${SOURCE_DIR}/*")
        foreach(entry IN LISTS entries)
            get_filename_component(name "${entry}" NAME)
            string(FIND "${WORK}/" "${entry}/" at)
            if(NOT name MATCHES "^(\\..*|build)$" AND NOT at EQUAL 0)
                file(COPY "${entry}" DESTINATION "${copy}")
            endif()
        endforeach()
    endif()
    build("${WORK}/from-copy" "${copy}")
    changelog_time(time "${copy}")
    check_stamps("${WORK}/from-copy" "${time}" "the date of the changelog")

    # A packager's SOURCE_DATE_EPOCH wins over the commit.
    set(ENV{SOURCE_DATE_EPOCH} 1000000000)
    build("${WORK}/epoch" "${SOURCE_DIR}")
    unset(ENV{SOURCE_DATE_EPOCH})
    check_stamps("${WORK}/epoch" 1000000000 "SOURCE_DATE_EPOCH")
endif()
