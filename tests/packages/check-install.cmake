cmake_minimum_required(VERSION 3.25)
# Installs the build BUILD as a distribution's packager does, with
# cmake --install --prefix /usr into a throw-away DESTDIR, and fails unless
# it holds the program and its man page alone, each folder 0755, and
# nothing that speaks of another install (the .tar.gz's README, which is
# about /usr/local) or that the distribution gives in its own way (the
# licence).  And the build offers no source package that would pack the
# build trees in the source folder.
include(${CMAKE_CURRENT_LIST_DIR}/unpacked.cmake)
set(root "${CMAKE_CURRENT_BINARY_DIR}/installed")
file(REMOVE_RECURSE "${root}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${root}"
                        sh -c "umask 002 && exec \"\$@\"" sh
                        ${CMAKE_COMMAND} --install "${BUILD}" --prefix /usr --strip
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install fails:\n${log}")
endif()
check_files("${root}" "cmake --install" usr/bin/listfilter usr/share/man/man1/listfilter.1.gz)
execute_process(COMMAND find "${root}/usr" -type d ! -perm 0755 -printf "%m %P\n"
                OUTPUT_VARIABLE other COMMAND_ERROR_IS_FATAL ANY)
if(NOT other STREQUAL "")
    message(FATAL_ERROR "cmake --install under umask 002 makes folders of other modes than 0755:\n${other}")
endif()
message(STATUS "cmake --install --prefix /usr holds ${root}/usr/bin/listfilter and its man page")

if(EXISTS "${BUILD}/CPackSourceConfig.cmake")
    message(FATAL_ERROR "${BUILD} offers package_source, which packs every file in the source folder")
endif()
