# cmake -DLICENSE=LICENSE -DLIBFL=libfl.a -DOUT=copyright -P deb-copyright.cmake
#
# The .deb's copyright file: the project's licence and, where the program
# takes its yywrap from flex's static library LIBFL (link_yywrap in
# cmake/scanners.cmake; LIBFL is empty where it compiles src/yywrap.cpp
# instead), the Debian copyright file of the package that holds LIBFL.
# flex's licence, of the BSD kind, asks every copy in binary form to carry
# its notice, and the .deb's program holds that library's yywrap.
cmake_minimum_required(VERSION 3.25)
foreach(setting LICENSE OUT)
    if(NOT DEFINED ${setting} OR "${${setting}}" STREQUAL "")
        message(FATAL_ERROR "deb-copyright.cmake: ${setting} is not set")
    endif()
endforeach()
file(READ "${LICENSE}" text)
if(NOT "${LIBFL}" STREQUAL "")
    include(${CMAKE_CURRENT_LIST_DIR}/debian-package.cmake)
    debian_package_of(package "${LIBFL}")
    if(package STREQUAL "")
        message(FATAL_ERROR "the program holds yywrap from ${LIBFL}, and dpkg-query finds no Debian "
                            "package that holds it: the .deb's copyright file must carry its notice")
    endif()
    execute_process(COMMAND dpkg-query --show "--showformat=\${Version}" ${package}
                    OUTPUT_VARIABLE version COMMAND_ERROR_IS_FATAL ANY)
    file(REAL_PATH "/usr/share/doc/${package}/copyright" notice)
    if(NOT EXISTS "${notice}")
        message(FATAL_ERROR "the Debian package ${package} has no copyright file ${notice}")
    endif()
    file(READ "${notice}" notice_text)
    file(REAL_PATH "${LIBFL}" real)
    get_filename_component(name "${real}" NAME)
    string(APPEND text "\n"
        "listfilter holds the function yywrap from flex's library ${name}, of the\n"
        "Debian package ${package} ${version}. It is under flex's licence, which\n"
        "asks that its notice go with the program; that package's copyright file\n"
        "follows.\n\n" "${notice_text}")
endif()
file(WRITE "${OUT}" "${text}")
