# cmake -DMAP=listfilter.map -DPROGRAM=listfilter.exe -DBUILD=build-dir -DOUT=folder -P zip-notices.cmake
#
# The notices that the ZIP ships beside listfilter.exe, for what its static
# link took from the system, read from its link map MAP (link-map.cmake):
# into OUT, for each Debian package the link took a part of, that
# package's copyright file as PACKAGE.copyright.txt, with CR LF line ends
# for a Windows editor.  A package that the table below does not know
# fails the step: what its licence asks must be written down before the
# ZIP ships it.
cmake_minimum_required(VERSION 3.25)

# The packages the .exe may take parts of, by the source package Debian
# builds them from, and what their licence asks of whoever passes the
# .exe on: mingw-w64's run-time (its start files, its C library
# additions, the import libraries of Windows' DLLs) is under the Zope
# Public License 2.1, which asks that its notice go with every copy in
# binary form; GCC's run-time is under the GPL 3 with the GCC Runtime
# Library Exception, which asks nothing, and its notice goes along.
set(known_sources "^(mingw-w64|gcc-mingw-w64)$")

foreach(setting OUT)
    if(NOT DEFINED ${setting} OR "${${setting}}" STREQUAL "")
        message(FATAL_ERROR "zip-notices.cmake: ${setting} is not set")
    endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/link-map.cmake)

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
foreach(package IN LISTS packages)
    execute_process(COMMAND dpkg-query --show "--showformat=\${source:Package}" ${package}
                    OUTPUT_VARIABLE source COMMAND_ERROR_IS_FATAL ANY)
    if(NOT source MATCHES "${known_sources}")
        message(FATAL_ERROR "${PROGRAM} holds parts of the Debian package ${package} (source package "
                            "${source}), and packaging/zip-notices.cmake does not say what its licence asks "
                            "of whoever passes the ZIP on: add it to the table there")
    endif()
    file(REAL_PATH "/usr/share/doc/${package}/copyright" copyright)
    if(NOT EXISTS "${copyright}")
        message(FATAL_ERROR "${package} has no /usr/share/doc/${package}/copyright")
    endif()
    # (file(READ) gives the text without any CR it held.)
    file(READ "${copyright}" text)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE "${OUT}/${package}.copyright.txt" "${text}")
endforeach()
