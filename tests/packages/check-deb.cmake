cmake_minimum_required(VERSION 3.25)
# Unpacks the Debian package DEB into a throw-away root as dpkg would and
# checks it: the owners and modes of what it holds, the files, its
# copyright file (the licence, and flex's notice where the program holds
# the yywrap of flex's library LIBFL), its control fields (its
# Architecture the build's, ARCHITECTURE), Installed-Size as
# dpkg-gencontrol counts it, that it depends on libc6 alone, the package
# of every library the program loads, with no warning from dpkg-shlibdeps,
# that the program runs cases of the table, that it has Debian's
# hardening, and that lintian shows no tag at all, pedantic ones included.
# The program of a cross build runs under LAUNCHER, its emulator's words,
# with the target's C library installed beside this machine's (libc6:arm64),
# whose symbols dpkg-shlibdeps reads for the package's Depends.
include(${CMAKE_CURRENT_LIST_DIR}/unpacked.cmake)
if(NOT EXISTS "${DEB}")
    message(FATAL_ERROR "no package at ${DEB}: cmake --build --preset native --target package")
endif()
# The root is where a Debian source package's build puts the package's
# files, debian/listfilter, so that dpkg-gencontrol and dpkg-shlibdeps read
# it as they read a package being built, with the debian/control and
# debian/changelog they ask for beside it.
set(debian_build "${CMAKE_CURRENT_BINARY_DIR}/deb-build")
set(root "${debian_build}/debian/listfilter")
file(REMOVE_RECURSE "${debian_build}")
file(MAKE_DIRECTORY "${debian_build}/debian")
execute_process(COMMAND dpkg-deb --extract "${DEB}" "${root}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot unpack ${DEB}")
endif()
file(WRITE "${debian_build}/debian/control"
     "Source: listfilter\nMaintainer: listfilter maintainers <maintainers@example.org>\n\n"
     "Package: listfilter\nArchitecture: any\nDescription: listfilter\n listfilter\n")
file(COPY_FILE "${SOURCE_DIR}/packaging/changelog" "${debian_build}/debian/changelog")

# Root's, with standard modes, whoever built it under whatever umask: the
# files and folders it installs, its control files, and the headers of the
# three ar members that hold them (uid and gid 0, mode 0644).
check_owners_and_modes("${DEB}" - COMMAND dpkg-deb --fsys-tarfile "${DEB}" PROGRAMS usr/bin/listfilter)
check_owners_and_modes("${DEB} (control)" - COMMAND dpkg-deb --ctrl-tarfile "${DEB}")
check_ar_members("${DEB}")

set(doc usr/share/doc/listfilter)
check_files("${root}" "${DEB}" usr/bin/listfilter usr/share/man/man1/listfilter.1.gz
            ${doc}/changelog.gz ${doc}/copyright)
check_man_page("${root}" usr/share/man/man1/listfilter.1.gz "${DEB}")
# The copyright file: the licence, and where the program holds yywrap from
# flex's static library LIBFL, the notice of the package that holds it,
# whole, which flex's licence asks a binary copy to carry.
if("${LIBFL}" STREQUAL "")
    check_same("${root}" ${doc}/copyright "${SOURCE_DIR}/LICENSE" "${DEB}")
else()
    file(READ "${root}/${doc}/copyright" copyright)
    file(READ "${SOURCE_DIR}/LICENSE" licence)
    string(LENGTH "${licence}" length)
    string(SUBSTRING "${copyright}" 0 ${length} start)
    if(NOT start STREQUAL licence)
        message(FATAL_ERROR "${doc}/copyright in ${DEB} does not start with the text of LICENSE")
    endif()
    package_of(owner "${LIBFL}" "the library whose yywrap the program holds")
    file(READ "/usr/share/doc/${owner}/copyright" notice)
    string(FIND "${copyright}" "${notice}" at)
    if(at LESS length OR NOT copyright MATCHES "yywrap")
        message(FATAL_ERROR "${doc}/copyright in ${DEB} does not carry the notice of ${owner}, whose "
                            "yywrap the program holds: /usr/share/doc/${owner}/copyright, whole, after the "
                            "licence")
    endif()
    message(STATUS "${doc}/copyright: the licence, then the notice of ${owner}, whose yywrap the program holds")
endif()
check_same("${root}" ${doc}/changelog.gz "${SOURCE_DIR}/packaging/changelog" "${DEB}")

# The control fields.
function(field name variable)
    execute_process(COMMAND dpkg-deb --field "${DEB}" ${name}
                    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR value STREQUAL "")
        message(FATAL_ERROR "${DEB} has no ${name} field")
    endif()
    message(STATUS "${name}: ${value}")
    set(${variable} "${value}" PARENT_SCOPE)
endfunction()
foreach(expected "Package=listfilter" "Version=${VERSION}" "Architecture=${ARCHITECTURE}")
    string(REGEX REPLACE "=.*" "" name "${expected}")
    string(REGEX REPLACE "^[^=]*=" "" want "${expected}")
    field(${name} value)
    if(NOT value STREQUAL want)
        message(FATAL_ERROR "${DEB}: ${name} is '${value}', not '${want}'")
    endif()
endforeach()
field(Section section)
if(NOT section MATCHES "^(text|utils)$")
    message(FATAL_ERROR "${DEB}: Section is '${section}', not text or utils")
endif()
field(Maintainer maintainer)
if(NOT maintainer MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
    message(FATAL_ERROR "${DEB}: Maintainer '${maintainer}' is not 'Name <address>'")
endif()
field(Description description)
if(NOT description MATCHES "^[^\n]+\n [^\n]+")
    message(FATAL_ERROR "${DEB}: Description has no synopsis and long description")
endif()
# Debian's convention: the synopsis is a phrase, in lower case, with no full stop.
if(NOT description MATCHES "^[a-z][^\n]*[^.\n]\n")
    message(FATAL_ERROR "${DEB}: the synopsis is not a phrase in lower case without a full stop")
endif()

# The changelog's latest entry is this version.
file(STRINGS "${SOURCE_DIR}/packaging/changelog" top LIMIT_COUNT 1)
if(NOT top MATCHES "^listfilter \\(${VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog begins '${top}', not an entry for ${VERSION}")
endif()

# The size of what the package installs, in KiB, as dpkg-gencontrol
# computes it from the unpacked files (1 for each started KiB of a file,
# 1 for each folder, the top one among them), whatever file system they
# were packed from: the folders' own sizes differ from one to another.
field(Installed-Size installed_size)
execute_process(COMMAND dpkg-gencontrol -plistfilter -Pdebian/listfilter -O
                WORKING_DIRECTORY "${debian_build}"
                OUTPUT_VARIABLE control ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT control MATCHES "\nInstalled-Size: ([0-9]+)\n")
    message(FATAL_ERROR "dpkg-gencontrol cannot count what ${DEB} installs (status ${result}):\n${control}${errors}")
endif()
if(NOT installed_size STREQUAL CMAKE_MATCH_1)
    message(FATAL_ERROR "${DEB}: Installed-Size is ${installed_size}, where dpkg-gencontrol "
                        "counts ${CMAKE_MATCH_1} for the files it holds")
endif()

# The program uses the C library alone, whichever compiler built it: the
# package depends on libc6 and on nothing else, and dpkg-shlibdeps, with
# every warning it has, finds the same and warns of nothing (a library the
# program is linked against but uses no symbol of, a symbol found in none).
field(Depends depends)
string(REGEX MATCHALL "(^|[,|] *)[a-z0-9][a-z0-9.+-]*" names "${depends}")
list(TRANSFORM names REPLACE "^[,| ]+" "")
if(NOT names STREQUAL "libc6")
    message(FATAL_ERROR "${DEB}: Depends is '${depends}', not libc6 alone")
endif()
# dpkg-shlibdeps finds the package's root by its DEBIAN/ folder, which
# dpkg-gencontrol above would have counted.
file(MAKE_DIRECTORY "${root}/DEBIAN")
execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${ARCHITECTURE}
                        dpkg-shlibdeps -O --warnings=7 debian/listfilter/usr/bin/listfilter
                WORKING_DIRECTORY "${debian_build}"
                OUTPUT_VARIABLE shlibs ERROR_VARIABLE warnings RESULT_VARIABLE result)
file(REMOVE_RECURSE "${root}/DEBIAN")
string(STRIP "${shlibs}" shlibs)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "" OR NOT shlibs STREQUAL "shlibs:Depends=${depends}")
    message(FATAL_ERROR "dpkg-shlibdeps on the program in ${DEB} (status ${result}) gives "
                        "'${shlibs}', where Depends is '${depends}':\n${warnings}")
endif()
message(STATUS "dpkg-shlibdeps finds ${shlibs}, and warns of nothing")

# Every library the unpacked program loads comes from a package it depends
# on, as its loader lists them (ldd asks the loader of this machine's
# programs; another machine's program is listed by its own loader, which
# its interpreter names, under the emulator).
set(list_loads ldd)
if(LAUNCHER)
    execute_process(COMMAND readelf --program-headers "${root}/usr/bin/listfilter"
                    OUTPUT_VARIABLE segments COMMAND_ERROR_IS_FATAL ANY)
    if(NOT segments MATCHES "Requesting program interpreter: ([^]\n]+)\]")
        message(FATAL_ERROR "${root}/usr/bin/listfilter names no interpreter:\n${segments}")
    endif()
    set(list_loads ${LAUNCHER} ${CMAKE_MATCH_1} --list)
endif()
execute_process(COMMAND ${list_loads} "${root}/usr/bin/listfilter" OUTPUT_VARIABLE loads RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${list_loads} cannot read ${root}/usr/bin/listfilter")
endif()
string(REGEX MATCHALL "(^|[ \t])/[^ \t\n]+" libraries "${loads}")
if(NOT libraries)
    message(FATAL_ERROR "ldd finds no library in ${root}/usr/bin/listfilter:\n${loads}")
endif()
foreach(library IN LISTS libraries)
    string(STRIP "${library}" library)
    package_of(owner "${library}" "which the program loads")
    if(NOT owner IN_LIST names)
        message(FATAL_ERROR "the program loads ${library}, from ${owner}, but Depends is '${depends}'")
    endif()
    message(STATUS "loads ${library}, from ${owner}")
endforeach()

check_cases("${DEB}" PROGRAM "${root}/usr/bin/listfilter" PLATFORM posix LAUNCHER ${LAUNCHER}
            CASES worked-example every-byte-in-body no-listing write-error)

# The hardening Debian's own packages get, as hardening-check reads it from
# the packaged program.  Not control-flow protection: Debian 12's
# dpkg-buildflags does not give it, and the C library's start files lack
# its mark, so no program linked with them shows it.  Nor hardening-check's
# verdict on fortified calls, a guess from whether any call at all goes
# through a checking variant: instead, the program's one copy whose
# destination's room the compiler can know, into its output block, must
# go through __memcpy_chk.  The read into flex's input buffer cannot: that
# buffer is allocated at run time elsewhere in the scanner, and the read
# asks for no more than the room flex gives it.  (hardening-check also
# sees an unchecked memcpy: flex's yy_scan_bytes, which the program never
# calls.)
if(NOT HARDENING_CHECK)
    message(FATAL_ERROR "hardening-check is not installed (devscripts; ./dev test installs it)")
endif()
execute_process(COMMAND ${HARDENING_CHECK} --nocfprotection --nofortify "${root}/usr/bin/listfilter"
                OUTPUT_VARIABLE report ERROR_VARIABLE report RESULT_VARIABLE result)
message(STATUS "hardening-check:\n${report}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the program in ${DEB} lacks some of Debian's hardening")
endif()
execute_process(COMMAND ${HARDENING_CHECK} --verbose "${root}/usr/bin/listfilter"
                OUTPUT_VARIABLE report ERROR_VARIABLE report)
string(REGEX MATCHALL "\n[ \t]*(un)?protected: [a-z_]+" calls "${report}")
list(TRANSFORM calls STRIP)
list(JOIN calls ", " calls)
message(STATUS "the C library calls hardening-check sees: ${calls}")
execute_process(COMMAND nm --dynamic --undefined-only "${root}/usr/bin/listfilter"
                OUTPUT_VARIABLE imports RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT imports MATCHES " U __memcpy_chk@")
    message(FATAL_ERROR "the program in ${DEB} does not import __memcpy_chk: "
                        "its copy into the output block is not checked")
endif()
message(STATUS "the copy into the output block goes through __memcpy_chk; "
               "the read into flex's buffer, whose size is known only at run time, through fread")

if(NOT LINTIAN)
    message(FATAL_ERROR "lintian is not installed (./dev test installs it)")
endif()
# Every tag lintian knows, down to the pedantic, informational and
# experimental ones: a package that follows Debian's conventions has none.
# lintian 2.116 leaves a file of its ELF index (mldbm-elf-*) in TMPDIR
# after each run: it is given a folder of the test's own, removed after,
# made by mktemp rather than in the build tree: lintian skips its checks
# when TMPDIR's path holds a letter outside ASCII (a clone in café/).
execute_process(COMMAND mktemp -d -t listfilter-lintian.XXXXXXXX OUTPUT_VARIABLE lintian_tmp
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${lintian_tmp}"
                        ${LINTIAN} --fail-on error --pedantic --display-info --display-experimental "${DEB}"
                OUTPUT_VARIABLE report ERROR_VARIABLE errors RESULT_VARIABLE result)
list_files(left "${lintian_tmp}")
file(REMOVE_RECURSE "${lintian_tmp}")
message(STATUS "lintian left in its TMPDIR: ${left}")
message(STATUS "lintian:\n${report}")
string(REGEX MATCHALL "(^|\n)[EWIPX]: [^\n]*" tags "${report}")
# But one, from a clang build: lintian guesses at fortified calls from a
# list that leaves out memcpy and memset, so it does not count the checked
# copy above; of the calls it counts, the read into flex's buffer cannot be
# checked, and flex's fprintf of its fatal message is fortified by GCC
# alone (glibc's variadic checks need a GCC builtin).  Under GCC lintian
# counts that fprintf and is silent.
if(COMPILER_ID STREQUAL "Clang")
    list(FILTER tags EXCLUDE REGEX "^\n?I: listfilter: hardening-no-fortify-functions \\[usr/bin/listfilter\\]$")
endif()
if(NOT result EQUAL 0 OR tags)
    message(FATAL_ERROR "lintian finds fault with ${DEB} (status ${result}):\n${report}${errors}")
endif()
