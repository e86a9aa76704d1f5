cmake_minimum_required(VERSION 3.25)
# Builds the packages of SOURCE_DIR twice, configured with OPTIONS, and fails
# unless each of FILES (names in a build folder) has the same bytes from
# both and unless the files of ARCHIVE, and the header of the Windows EXE if
# one is named, carry the time of the sources: the last commit's in a git
# work tree, else the date of the latest entry of packaging/changelog.
#
# The first build is of SOURCE_DIR in WORK/a, under umask 022, TZ=UTC and
# LC_ALL=C.  The second differs from it in all that two builders' machines
# can differ in and this test can vary, and says what it could not vary:
#   - another user, with a clone of its own, when the test runs as root (a
#     throw-away system user, made if missing);
#   - the umask, 002;
#   - the time zone, Pacific/Auckland (12 or 13 hours from UTC);
#   - the locale, C.UTF-8;
#   - the paths of the sources and of the build, both with a space in them;
#   - the host name, in a UTS namespace of its own (unshare), where the
#     kernel allows one;
#   - the options gzip, tar and zip take from the environment;
#   - the clock, which has moved on.
# The second build's .deb and .tar.gz must hold only root's entries, with
# standard modes.  As root, a third build is root's of that user's clone,
# which git refuses to read unless told it is safe, under umask 077, whose
# folders only their owner could read: the same bytes, the commit's stamp.
# With VARIANTS, two more builds: one of a copy of the sources outside git,
# stamped with the changelog's date, and one with SOURCE_DATE_EPOCH set,
# stamped with that.
include(${CMAKE_CURRENT_LIST_DIR}/unpacked.cmake)
unset(ENV{SOURCE_DATE_EPOCH})
# The test reads the ZIP's DOS times, which have no zone, as UTC.
set(ENV{TZ} UTC)
set(git git -c safe.directory=*)

# build(FOLDER SOURCE COMMAND...): configures SOURCE in the fresh folder
# FOLDER with OPTIONS (a path into SOURCE_DIR made one into SOURCE) and
# makes its packages, each step run by COMMAND..., a prefix that sets the
# build's environment.
function(build folder source)
    file(REMOVE_RECURSE "${folder}")
    set(options "")
    foreach(option IN LISTS OPTIONS)
        string(FIND "${option}" "=${SOURCE_DIR}/" at)
        if(at GREATER 0)
            string(REPLACE "=${SOURCE_DIR}/" "=${source}/" option "${option}")
        endif()
        list(APPEND options "${option}")
    endforeach()
    execute_process(COMMAND ${ARGN} ${CMAKE_COMMAND} -S "${source}" -B "${folder}" -G "${GENERATOR}"
                            -DBUILD_TESTING=OFF ${options}
                    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE result)
    if(result EQUAL 0)
        execute_process(COMMAND ${ARGN} ${CMAKE_COMMAND} --build "${folder}" --target package --parallel 4
                        OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE result)
    endif()
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "building the packages of ${source} in ${folder} fails:\n${log}")
    endif()
endfunction()

# environment(VARIABLE UMASK NAME=VALUE...): sets VARIABLE to a command
# prefix that runs a command with the given environment and umask.
function(environment variable umask)
    set(${variable} ${CMAKE_COMMAND} -E env ${ARGN} sh -c "umask ${umask} && exec \"\$@\"" sh PARENT_SCOPE)
endfunction()

# compare(FOLDER WHAT): fails unless each of FILES in FOLDER has the bytes
# it has in WORK/a.
function(compare folder what)
    foreach(file IN LISTS FILES)
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/a/${file}" "${folder}/${file}"
                        RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "two builds of the same sources give two different ${file}: "
                                "the one in ${WORK}/a, and the one in ${folder}, from a build ${what}")
        endif()
        message(STATUS "${file}: the same bytes from a build ${what}")
    endforeach()
endfunction()

# copy_sources(COPY): makes COPY a copy of SOURCE_DIR's sources as they are
# in the work tree.  In a git work tree the files git tracks, and nothing a
# developer keeps beside them (a named pipe there would hold the copy for
# ever); elsewhere everything but hidden files and the build folders.
function(copy_sources copy)
    execute_process(COMMAND ${git} -C "${SOURCE_DIR}" ls-files
                    OUTPUT_VARIABLE tracked RESULT_VARIABLE result ERROR_QUIET)
    if(result EQUAL 0 AND NOT tracked STREQUAL "")
        string(REGEX REPLACE "\n$" "" tracked "${tracked}")
        string(REPLACE "\n" ";" tracked "${tracked}")
        foreach(file IN LISTS tracked)
            if(EXISTS "${SOURCE_DIR}/${file}")
                get_filename_component(folder "${copy}/${file}" DIRECTORY)
                file(COPY "${SOURCE_DIR}/${file}" DESTINATION "${folder}")
            else() # deleted in the work tree
                file(REMOVE "${copy}/${file}")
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
# stamped TIME.  A ZIP's DOS times count in steps of two seconds: zip
# rounds an odd second up.
function(check_stamps folder time why)
    set(unpacked "${folder}/unpacked")
    file(REMOVE_RECURSE "${unpacked}")
    file(ARCHIVE_EXTRACT INPUT "${folder}/${ARCHIVE}" DESTINATION "${unpacked}")
    file(GLOB_RECURSE held LIST_DIRECTORIES false "${unpacked}/*")
    set(latest ${time})
    if(ARCHIVE MATCHES "\\.zip$")
        math(EXPR latest "${time} + ${time} % 2")
    endif()
    foreach(file IN LISTS held)
        file(TIMESTAMP "${file}" stamp "%s" UTC)
        if(stamp LESS time OR stamp GREATER latest)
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

# The first build.
environment(first 022 TZ=UTC LC_ALL=C)
build("${WORK}/a" "${SOURCE_DIR}" ${first})
if(EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND ${git} -C "${SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    check_stamps("${WORK}/a" "${time}" "the time of the last commit")
else()
    changelog_time(time "${SOURCE_DIR}")
    check_stamps("${WORK}/a" "${time}" "the date of the changelog")
endif()

# The second build's sources and build folder, both on a path with a space:
# a clone of SOURCE_DIR's commit holding its work tree's sources, or a copy
# of them outside git.
set(second "${WORK}/second build")
set(sources "${second}/the sources")
file(REMOVE_RECURSE "${second}")
file(MAKE_DIRECTORY "${second}/home")
if(EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND ${git} clone --quiet --no-hardlinks "${SOURCE_DIR}" "${sources}"
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
copy_sources("${sources}")
set(made "the umask (002)" "the time zone (Pacific/Auckland)" "the locale (C.UTF-8)"
         "the paths (sources and build in '${second}')"
         "the options of gzip, tar and zip (GZIP=--rsyncable, TAR_OPTIONS=--blocking-factor=1, ZIPOPT=-l)")
set(unmade "")

# Another user, the owner of that clone, when the test runs as root.
set(runuser "")
set(builder listfilter-build)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
    foreach(try RANGE 5)
        execute_process(COMMAND id -u ${builder} RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
        if(NOT missing)
            break()
        endif()
        # Another run of this test may be adding it at the same moment.
        execute_process(COMMAND useradd --system --user-group --no-create-home
                                --shell /usr/sbin/nologin ${builder}
                        OUTPUT_QUIET ERROR_VARIABLE error)
        execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.5)
    endforeach()
    if(missing)
        message(FATAL_ERROR "useradd cannot add the system user ${builder}, who makes the second build: ${error}")
    endif()
    execute_process(COMMAND chown -R ${builder}: "${second}" COMMAND_ERROR_IS_FATAL ANY)
    set(runuser runuser -u ${builder} --)
    execute_process(COMMAND ${runuser} test -w "${second}" -a -r "${sources}/CMakeLists.txt"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${builder} cannot write ${second}: each folder above it must let "
                            "anyone in (chmod a+x)")
    endif()
    list(PREPEND made "the user (${builder}, who owns its clone)")
else()
    list(APPEND unmade "the user: only root can build as another one")
endif()

# The host name, in a UTS namespace of its own: root's, or else one in a
# user namespace, where the kernel lets an unprivileged user make one.
set(unshare "")
foreach(namespaces "--uts" "--user;--map-root-user;--uts")
    execute_process(COMMAND unshare ${namespaces} sh -c "hostname listfilter-elsewhere && hostname"
                    OUTPUT_VARIABLE name ERROR_VARIABLE error RESULT_VARIABLE result
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(result EQUAL 0 AND name STREQUAL "listfilter-elsewhere")
        set(unshare unshare ${namespaces} sh -c "hostname listfilter-elsewhere && exec \"\$@\"" sh)
        list(APPEND made "the host name (listfilter-elsewhere)")
        break()
    endif()
endforeach()
if(NOT unshare)
    string(STRIP "${error}" error)
    list(APPEND unmade "the host name: unshare cannot make a UTS namespace (${error})")
endif()

# Auckland's zone, as a rule when the system has no zone files.
set(auckland Pacific/Auckland)
if(NOT EXISTS /usr/share/zoneinfo/Pacific/Auckland)
    set(auckland NZST-12NZDT,M9.5.0,M4.1.0/3)
endif()
environment(second_environment 002 TZ=${auckland} LC_ALL=C.UTF-8 "HOME=${second}/home"
            GZIP=--rsyncable TAR_OPTIONS=--blocking-factor=1 ZIPOPT=-l)
# Let the clock move on, so that anything stamped with it differs.
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.5)
build("${second}/the build" "${sources}" ${unshare} ${runuser} ${second_environment})
# What that build made is root's, with standard modes, and the same bytes
# as the first build's.
foreach(file IN LISTS FILES)
    set(package "${second}/the build/${file}")
    if(file MATCHES "\\.deb$")
        check_owners_and_modes("${package}" - COMMAND dpkg-deb --fsys-tarfile "${package}"
                               PROGRAMS usr/bin/listfilter)
        check_ar_members("${package}")
    elseif(file MATCHES "\\.tar\\.gz$")
        check_owners_and_modes("${package}" "${package}" PROGRAMS bin/listfilter)
    endif()
endforeach()
list(JOIN made ", " made)
compare("${second}/the build" "that differs from the first in ${made}")
foreach(reason IN LISTS unmade)
    message(STATUS "The second build does not vary ${reason}")
endforeach()

# Root's build of another user's clone: git refuses to read it unless told
# it is safe, and the stamp must still be the commit's.
if(runuser AND EXISTS "${sources}/.git")
    environment(third 077 TZ=UTC LC_ALL=C)
    build("${WORK}/root over the clone" "${sources}" ${third})
    compare("${WORK}/root over the clone" "by root under umask 077, of a clone that ${builder} owns")
endif()

if(VARIANTS)
    # A copy of the sources that is no git work tree of its own, as from a
    # source archive.
    set(copy "${WORK}/sources")
    file(REMOVE_RECURSE "${copy}")
    copy_sources("${copy}")
    build("${WORK}/from-copy" "${copy}" ${first})
    changelog_time(time "${copy}")
    check_stamps("${WORK}/from-copy" "${time}" "the date of the changelog")

    # A packager's SOURCE_DATE_EPOCH wins over the commit.
    build("${WORK}/epoch" "${SOURCE_DIR}" ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=1000000000 ${first})
    check_stamps("${WORK}/epoch" 1000000000 "SOURCE_DATE_EPOCH")
endif()
