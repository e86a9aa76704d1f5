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
#   - another user, with a clone of its own, when the test runs as root: a
#     uid and gid that no account and no group hold, so that no account is
#     made and none is left behind (setpriv needs none);
#   - the user's name, someone-else in USER and LOGNAME, and HOME and
#     TMPDIR, folders of its own, which setpriv leaves as they were (also
#     when the test does not run as root);
#   - the umask, 002;
#   - the time zone, Pacific/Auckland (12 or 13 hours from UTC);
#   - the locale, C.UTF-8;
#   - the paths of the sources and of the build, both with a space,
#     brackets, a quote, a $ and a & in them (which a shell's command
#     line would read as its own), in a fresh folder outside the checkout
#     (mktemp's, in TMPDIR or /tmp), so that the other user can reach
#     them wherever the checkout is (a clone in a home of mode 0700 lets
#     no one else in); in /tmp when that user cannot reach TMPDIR (a private one, as
#     libpam-tmpdir sets, is of mode 0700), which is tried before the
#     first build;
#   - the file system of the build tree, a tmpfs of its own in a mount
#     namespace (unshare), where the kernel allows one and the first
#     build's is no tmpfs already: the folders' own sizes differ;
#   - the host name, in a UTS namespace of its own, where the kernel allows
#     one;
#   - the options gzip, tar and zip take from the environment;
#   - the clock, which has moved on.
# The second build's .deb and .tar.gz must hold only root's entries, with
# standard modes.  As root, a third build is root's of that user's clone,
# which git refuses to read unless told it is safe, under umask 077, whose
# folders only their owner could read: the same bytes, the commit's stamp.
# With VARIANTS, more builds: one of a copy of the sources outside git,
# stamped with the changelog's date; in a git work tree, one of that copy
# with SOURCE_DATE_EPOCH set to the last commit's time, which must give
# the first build's bytes (HACKING's Reproducibility gives the command);
# and one with SOURCE_DATE_EPOCH set, stamped with that.
#
# The fresh folder is removed at the end, whether the test passes or fails:
# this script runs itself for the builds and the checks, with SCRATCH set
# to the folder, and removes it once that run ends, also when a signal it
# can catch stops it (Ctrl-C, timeout's TERM).  One that ctest's TIMEOUT
# stops, with a SIGKILL to each of its processes, is left: its path is
# kept in WORK/scratch, and the next run removes it first.  Each build runs
# as many jobs as CMAKE_BUILD_PARALLEL_LEVEL says (./dev sets it), or else
# as the cores this process may run on.
set(settings SOURCE_DIR WORK GENERATOR OPTIONS FILES ARCHIVE EXE VARIANTS)
if(NOT DEFINED SCRATCH)
    # The folder a run that was killed left, unless something else has
    # taken its place.
    set(record "${WORK}/scratch")
    if(EXISTS "${record}")
        file(READ "${record}" stale)
        if(stale MATCHES "/listfilter-reproducible\\.[A-Za-z0-9]+$" AND IS_DIRECTORY "${stale}"
           AND NOT IS_SYMLINK "${stale}")
            file(REMOVE_RECURSE "${stale}")
            message(STATUS "${stale}, which a run that was stopped left, is removed")
        endif()
        file(REMOVE "${record}")
    endif()

    # Another user, the owner of the second build's clone, when the test
    # runs as root: the first uid, from 59000 up, that is no account's and
    # no group's gid (getent answers 2 for a key it does not find), at the
    # top of the range Debian leaves to the machine's own accounts.
    # Another run of this test may take the same one: the two share
    # nothing else.
    set(other "")
    execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(uid STREQUAL "0")
        foreach(candidate RANGE 59000 59999)
            execute_process(COMMAND getent passwd ${candidate} RESULT_VARIABLE account OUTPUT_QUIET)
            execute_process(COMMAND getent group ${candidate} RESULT_VARIABLE group OUTPUT_QUIET)
            if(account EQUAL 2 AND group EQUAL 2)
                set(other ${candidate})
                break()
            endif()
        endforeach()
        if(NOT other)
            message(FATAL_ERROR "every uid from 59000 to 59999 is an account's or a group's: "
                                "none is left for the second build")
        endif()
    endif()

    # The fresh folder, in TMPDIR, or in /tmp where the other user cannot
    # reach TMPDIR's.
    foreach(tmpdir IN ITEMS "$ENV{TMPDIR}" /tmp)
        if(tmpdir STREQUAL "")
            continue()
        endif()
        execute_process(COMMAND mktemp -d -p "${tmpdir}" listfilter-reproducible.XXXXXXXX
                        OUTPUT_VARIABLE scratch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        file(WRITE "${record}" "${scratch}")
        # Anyone may go through it to a folder of their own inside, and
        # list it: CMake finds what its compiler check compiled with a
        # glob, which, below a path with brackets, lists the folder that
        # holds the one whose name has them.
        file(CHMOD "${scratch}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
                                                       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        set(result 0)
        if(other)
            execute_process(COMMAND setpriv --reuid=${other} --regid=${other} --clear-groups test -x "${scratch}"
                            RESULT_VARIABLE result)
        endif()
        if(result EQUAL 0)
            break()
        endif()
        file(REMOVE_RECURSE "${scratch}")
        file(REMOVE "${record}")
        if(tmpdir STREQUAL "/tmp")
            message(FATAL_ERROR "uid ${other} cannot reach ${scratch}: each folder above it must let "
                                "anyone in (chmod a+x)")
        endif()
        message(STATUS "uid ${other} cannot reach ${scratch}, in TMPDIR: the second build's folder is made in /tmp")
    endforeach()

    set(arguments "")
    foreach(setting IN LISTS settings)
        string(REPLACE ";" "\\;" value "${${setting}}")
        list(APPEND arguments "-D${setting}=${value}")
    endforeach()
    # The run, and the folder's removal once it ends, in one shell, which
    # also removes it when a signal to the run's whole process group stops
    # it (Ctrl-C, timeout's TERM), once the run's processes have gone.
    set(steps [=[
        scratch=$1 record=$2
        shift 2
        remove() {
            for try in 1 2 3 4 5 6 7 8 9 10; do
                rm -rf -- "$scratch" 2>/dev/null && break
                sleep 0.5
            done
            rm -rf -- "$scratch" && rm -f -- "$record"
        }
        trap 'remove; exit 129' HUP
        trap 'remove; exit 130' INT
        trap 'remove; exit 143' TERM
        "$@"
        status=$?
        remove && exit $status
    ]=])
    execute_process(COMMAND sh -c "${steps}" sh "${scratch}" "${record}"
                            ${CMAKE_COMMAND} ${arguments} "-DOTHER=${other}" "-DSCRATCH=${scratch}"
                            -P "${CMAKE_CURRENT_LIST_FILE}"
                    RESULT_VARIABLE result)
    if(EXISTS "${scratch}")
        message(FATAL_ERROR "${scratch} cannot be removed (status ${result})")
    elseif(NOT result EQUAL 0)
        message(FATAL_ERROR "the check above fails (status ${result}); ${scratch} is removed")
    endif()
    return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/unpacked.cmake)
unset(ENV{SOURCE_DATE_EPOCH})
# The test reads the ZIP's DOS times, which have no zone, as UTC.
set(ENV{TZ} UTC)
include(${CMAKE_CURRENT_LIST_DIR}/build-jobs.cmake)
set(git git -c safe.directory=*)

# build(FOLDER SOURCE [COPY_TO PACKAGES] COMMAND...): configures SOURCE in
# the fresh folder FOLDER with OPTIONS (a path into SOURCE_DIR made one
# into SOURCE) and makes its packages, with COPY_TO then copying FILES into
# the folder PACKAGES: all run by COMMAND..., a prefix that sets the
# build's environment, in one shell, so that a build folder that is a
# tmpfs in the prefix's own mount namespace lasts until they end.
function(build folder source)
    set(prefix ${ARGN})
    set(copy_to -)
    if(ARGV2 STREQUAL "COPY_TO")
        set(copy_to "${ARGV3}")
        list(SUBLIST prefix 2 -1 prefix)
    endif()
    # Emptied rather than made again, so that it keeps its owner.
    file(MAKE_DIRECTORY "${folder}")
    execute_process(COMMAND find . -mindepth 1 -delete WORKING_DIRECTORY "${folder}" COMMAND_ERROR_IS_FATAL ANY)
    set(options "")
    foreach(option IN LISTS OPTIONS)
        string(FIND "${option}" "=${SOURCE_DIR}/" at)
        if(at GREATER 0)
            string(REPLACE "=${SOURCE_DIR}/" "=${source}/" option "${option}")
        endif()
        list(APPEND options "${option}")
    endforeach()
    set(steps [=[
        cmake=$1 folder=$2 copy_to=$3 files=$4
        shift 4
        "$cmake" "$@" && "$cmake" --build "$folder" --target package || exit
        [ "$copy_to" = - ] && exit
        for file in $files; do cp -- "$folder/$file" "$copy_to/" || exit; done
    ]=])
    list(JOIN FILES " " files)
    execute_process(COMMAND ${prefix} sh -c "${steps}" sh "${CMAKE_COMMAND}" "${folder}" "${copy_to}" "${files}"
                            -S "${source}" -B "${folder}" -G "${GENERATOR}" -DBUILD_TESTING=OFF ${options}
                    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "building the packages of ${source} in ${folder} fails:\n${log}")
    endif()
    set(build_log "${log}" PARENT_SCOPE)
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
        execute_process(COMMAND find . -mindepth 1 -maxdepth 1 -printf "%P\\n" WORKING_DIRECTORY "${SOURCE_DIR}"
                        OUTPUT_VARIABLE names COMMAND_ERROR_IS_FATAL ANY)
        string(REGEX MATCHALL "[^\n]+" names "${names}")
        foreach(name IN LISTS names)
            set(entry "${SOURCE_DIR}/${name}")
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
    list_files(held "${unpacked}")
    list(TRANSFORM held PREPEND "${unpacked}/")
    if(NOT held)
        message(FATAL_ERROR "${folder}/${ARCHIVE} holds no file")
    endif()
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
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    check_stamps("${WORK}/a" "${commit_time}" "the time of the last commit")
else()
    changelog_time(time "${SOURCE_DIR}")
    check_stamps("${WORK}/a" "${time}" "the date of the changelog")
endif()

# The second build's sources and build folder, both on a path with a
# space, brackets, a quote, a $ and a &, in the fresh folder: a clone of
# SOURCE_DIR's commit holding its work tree's sources, or a copy of them
# outside git.  Its packages are copied into a folder beside them.
set(second "${SCRATCH}/second build [2] it's $x & y")
set(sources "${second}/the sources")
set(packages "${second}/packages")
file(MAKE_DIRECTORY "${second}/home" "${second}/tmp" "${second}/the build" "${packages}")
if(EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND ${git} clone --quiet --no-hardlinks "${SOURCE_DIR}" "${sources}"
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
copy_sources("${sources}")
set(made "the user's name (someone-else in USER and LOGNAME), HOME and TMPDIR (folders of its own)"
         "the umask (002)" "the time zone (Pacific/Auckland)" "the locale (C.UTF-8)"
         "the paths (sources and build in '${second}')"
         "the options of gzip, tar and zip (GZIP=--rsyncable, TAR_OPTIONS=--blocking-factor=1, ZIPOPT=-l)")
set(unmade "")

# Another user, the owner of that clone, when the test runs as root: the
# uid the run above chose (OTHER).
set(other "${OTHER}")
set(as_other "")
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(other)
    execute_process(COMMAND chown -R ${other}:${other} "${second}" COMMAND_ERROR_IS_FATAL ANY)
    set(as_other setpriv --reuid=${other} --regid=${other} --clear-groups)
    execute_process(COMMAND ${as_other} test -w "${packages}" -a -r "${sources}/CMakeLists.txt"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "uid ${other} cannot write ${second}: each folder above it must let "
                            "anyone in (chmod a+x)")
    endif()
    list(PREPEND made "the user (uid ${other}, of no account, who owns its clone)")
else()
    list(APPEND unmade "the user: only root can build as another one")
endif()

# The build folder on a tmpfs, and the host name, in namespaces of the
# build's own: root's, or else in a user namespace, where the kernel lets
# an unprivileged user make one (as root, the other user's uid is mapped in
# no user namespace).  The first of "both", "the host name alone" and "the
# file system alone" that unshare makes.
set(mount_options mode=0755)
if(other)
    string(APPEND mount_options ",uid=${other},gid=${other}")
endif()
set(user_namespace "")
if(NOT uid STREQUAL "0")
    set(user_namespace --user --map-root-user)
endif()
# namespaces(VARIABLE KINDS FOLDER): sets VARIABLE to a command prefix that
# runs a command in the namespaces KINDS name (mount, uts): with FOLDER a
# tmpfs, and the host name listfilter-elsewhere.
function(namespaces variable kinds folder)
    set(prefix unshare ${user_namespace})
    set(steps "")
    if("mount" IN_LIST kinds)
        list(APPEND prefix --mount)
        list(APPEND steps sh -c [[mount -t tmpfs -o "$1" listfilter "$2" && shift 2 && exec "$@"]]
                          sh "${mount_options}" "${folder}")
    endif()
    if("uts" IN_LIST kinds)
        list(APPEND prefix --uts)
        list(APPEND steps sh -c [[hostname listfilter-elsewhere && exec "$@"]] sh)
    endif()
    set(${variable} ${prefix} ${steps} PARENT_SCOPE)
endfunction()
set(probe "${SCRATCH}/probe")
file(MAKE_DIRECTORY "${probe}")
set(in_namespaces "")
set(kinds "")
set(refusals "")
foreach(try "mount,uts" "uts" "mount")
    string(REPLACE "," ";" try "${try}")
    namespaces(prefix "${try}" "${probe}")
    execute_process(COMMAND ${prefix} sh -c [[echo "$(hostname) $(stat -f -c %T "$1")"]] sh "${probe}"
                    OUTPUT_VARIABLE seen ERROR_VARIABLE error RESULT_VARIABLE result
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(works OFF)
    if(result EQUAL 0)
        set(works ON)
        if("uts" IN_LIST try AND NOT seen MATCHES "^listfilter-elsewhere ")
            set(works OFF)
        endif()
        if("mount" IN_LIST try AND NOT seen MATCHES " tmpfs$")
            set(works OFF)
        endif()
    endif()
    if(works)
        namespaces(in_namespaces "${try}" "${second}/the build")
        set(kinds ${try})
        break()
    endif()
    set(flags ${user_namespace})
    foreach(kind IN LISTS try)
        list(APPEND flags --${kind})
    endforeach()
    list(JOIN flags " " flags)
    string(STRIP "${error} ${seen}" error)
    list(APPEND refusals "unshare ${flags}: ${error}")
endforeach()
list(JOIN refusals " / " refusals)
if("uts" IN_LIST kinds)
    list(APPEND made "the host name (listfilter-elsewhere)")
else()
    list(APPEND unmade "the host name: unshare cannot make a UTS namespace (${refusals})")
endif()
execute_process(COMMAND stat -f -c %T "${WORK}/a" OUTPUT_VARIABLE first_file_system
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(NOT "mount" IN_LIST kinds)
    list(APPEND unmade "the file system: unshare cannot mount a tmpfs (${refusals})")
elseif(first_file_system STREQUAL "tmpfs")
    list(APPEND unmade "the file system: the first build's is a tmpfs too")
else()
    list(APPEND made "the file system (a tmpfs, the first build's being ${first_file_system})")
endif()

# Auckland's zone, as a rule when the system has no zone files.
set(auckland Pacific/Auckland)
if(NOT EXISTS /usr/share/zoneinfo/Pacific/Auckland)
    set(auckland NZST-12NZDT,M9.5.0,M4.1.0/3)
endif()
environment(second_environment 002 TZ=${auckland} LC_ALL=C.UTF-8 "HOME=${second}/home"
            USER=someone-else LOGNAME=someone-else "TMPDIR=${second}/tmp"
            GZIP=--rsyncable TAR_OPTIONS=--blocking-factor=1 ZIPOPT=-l)
# The user, name, folders and umask the second build has, as said above.
execute_process(COMMAND ${as_other} ${second_environment} sh -c [[echo "$(id -u) $USER $LOGNAME $HOME $TMPDIR $(umask)"]]
                OUTPUT_VARIABLE seen OUTPUT_STRIP_TRAILING_WHITESPACE)
set(builder ${uid})
if(other)
    set(builder ${other})
endif()
if(NOT seen STREQUAL "${builder} someone-else someone-else ${second}/home ${second}/tmp 0002")
    message(FATAL_ERROR "the second build would run with uid, USER, LOGNAME, HOME, TMPDIR and umask '${seen}'")
endif()
# Let the clock move on, so that anything stamped with it differs.
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.5)
build("${second}/the build" "${sources}" COPY_TO "${packages}" ${in_namespaces} ${as_other} ${second_environment})
# What that build made is root's, with standard modes, and the same bytes
# as the first build's.
foreach(file IN LISTS FILES)
    set(package "${packages}/${file}")
    if(file MATCHES "\\.deb$")
        check_owners_and_modes("${package}" - COMMAND dpkg-deb --fsys-tarfile "${package}"
                               PROGRAMS usr/bin/listfilter)
        check_ar_members("${package}")
    elseif(file MATCHES "\\.tar\\.gz$")
        check_owners_and_modes("${package}" "${package}" PROGRAMS bin/listfilter)
    endif()
endforeach()
list(JOIN made ", " made)
compare("${packages}" "that differs from the first in ${made}")
# Each on a line of its own that begins "skipped: ", as ./dev test lists
# the tests that skipped a part of their work.
foreach(reason IN LISTS unmade)
    message(NOTICE "skipped: the second build does not vary ${reason}")
endforeach()

# Root's build of another user's clone: git refuses to read it unless told
# it is safe, and the stamp must still be the commit's.
if(other AND EXISTS "${sources}/.git")
    environment(third 077 TZ=UTC LC_ALL=C)
    build("${WORK}/root over the clone" "${sources}" ${third})
    compare("${WORK}/root over the clone" "by root under umask 077, of a clone that uid ${other} owns")
elseif(EXISTS "${sources}/.git")
    message(NOTICE "skipped: no build by root of another user's clone: only root can make one")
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
    # The configure step says so, and where to read how to match a clone.
    string(REGEX MATCH "Packages stamped [^\n]*" said "${build_log}")
    if(NOT said MATCHES "packaging/changelog.*HACKING.md's Reproducibility")
        message(FATAL_ERROR "the configure step of a copy outside git says '${said}', "
                            "not that its stamp is packaging/changelog's and that HACKING.md's Reproducibility "
                            "says how to match a clone's")
    endif()
    message(STATUS "${said}")

    # The same copy, as from git archive of the commit, with
    # SOURCE_DATE_EPOCH set to the commit's time, as HACKING's
    # Reproducibility says: a clone's bytes.
    if(DEFINED commit_time)
        build("${WORK}/from-copy-at-commit" "${copy}"
              ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${commit_time} ${first})
        compare("${WORK}/from-copy-at-commit"
                "of a copy outside git with SOURCE_DATE_EPOCH set to the last commit's time")
    endif()

    # A packager's SOURCE_DATE_EPOCH wins over the commit.
    build("${WORK}/epoch" "${SOURCE_DIR}" ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=1000000000 ${first})
    check_stamps("${WORK}/epoch" 1000000000 "SOURCE_DATE_EPOCH")
endif()
