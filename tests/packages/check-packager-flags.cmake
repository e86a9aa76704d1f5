cmake_minimum_required(VERSION 3.25)
# Builds the program of SOURCE_DIR in the fresh folder BUILD as a packager
# would, with no build type and with CXXFLAGS and LDFLAGS that ask for -O2,
# Debian 12's fortify level, no stack protector and lazy binding, and fails
# unless the packager's flags win: the compile command ends in the
# packager's -O2, defines _FORTIFY_SOURCE only as the packager does, and
# the build gives no warning that it is defined twice; hardening-check finds
# the stack protector and immediate binding off and the rest on.
if(NOT HARDENING_CHECK)
    message(FATAL_ERROR "hardening-check is not installed (devscripts; ./dev test installs it)")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/build-jobs.cmake)
set(cxxflags -O2 -D_FORTIFY_SOURCE=2 -fno-stack-protector)
file(REMOVE_RECURSE "${BUILD}")
list(JOIN cxxflags " " joined)
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "CXXFLAGS=${joined}" "LDFLAGS=-Wl,-z,lazy"
            ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${BUILD}" -G "${GENERATOR}"
            -DCMAKE_CXX_COMPILER=${COMPILER} -DBUILD_TESTING=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE result)
if(result EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build "${BUILD}" --target listfilter
                    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE result)
endif()
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the build with a packager's flags fails:\n${log}")
endif()
if(log MATCHES "redefined")
    message(FATAL_ERROR "with the packager's -D_FORTIFY_SOURCE=2, the build warns:\n${log}")
endif()

# The scanner's compile command, as the build ran it.
file(READ "${BUILD}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(command "")
foreach(index RANGE ${last})
    string(JSON file GET "${commands}" ${index} file)
    if(file MATCHES "lex\\.yy\\.cpp$")
        string(JSON command GET "${commands}" ${index} command)
    endif()
endforeach()
if(NOT command)
    message(FATAL_ERROR "${BUILD}/compile_commands.json has no command for the scanner")
endif()
message(STATUS "the scanner compiles with: ${command}")
string(REGEX MATCHALL "(^| )-O[^ ]*" optimisations "${command}")
list(GET optimisations -1 optimisation)
string(STRIP "${optimisation}" optimisation)
if(NOT optimisation STREQUAL "-O2")
    message(FATAL_ERROR "the packager asks for -O2, but the compile command's last -O is ${optimisation}")
endif()
string(REGEX MATCHALL "-[DU] ?_FORTIFY_SOURCE[^ ]*" fortify "${command}")
if(NOT fortify STREQUAL "-D_FORTIFY_SOURCE=2")
    message(FATAL_ERROR "the packager defines _FORTIFY_SOURCE=2, but the compile command has '${fortify}'")
endif()

execute_process(COMMAND ${HARDENING_CHECK} "${BUILD}/listfilter" OUTPUT_VARIABLE report)
message(STATUS "hardening-check:\n${report}")
foreach(expected "Stack protected: no" "Immediate binding: no"
                 "Position Independent Executable: yes" "Read-only relocations: yes")
    string(FIND "${report}" " ${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "built with CXXFLAGS and LDFLAGS that say otherwise, "
                            "hardening-check does not show '${expected}'")
    endif()
endforeach()
