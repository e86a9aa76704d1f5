cmake_minimum_required(VERSION 3.25)
# Builds the program of SOURCE_DIR in the fresh folder BUILD as a packager
# would, with CXXFLAGS and LDFLAGS that undo three of the project's
# hardening defaults, and fails unless hardening-check finds those three off
# and the rest on: a packager's flags come after the defaults, so theirs win.
if(NOT HARDENING_CHECK)
    message(FATAL_ERROR "hardening-check is not installed (devscripts; ./dev test installs it)")
endif()
file(REMOVE_RECURSE "${BUILD}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env
            "CXXFLAGS=-fno-stack-protector -U_FORTIFY_SOURCE" "LDFLAGS=-Wl,-z,lazy"
            ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${BUILD}" -G "${GENERATOR}"
            -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DBUILD_TESTING=OFF
    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE result)
if(result EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build "${BUILD}" --target listfilter
                    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE result)
endif()
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the build with a packager's flags fails:\n${log}")
endif()

execute_process(COMMAND ${HARDENING_CHECK} "${BUILD}/listfilter" OUTPUT_VARIABLE report)
message(STATUS "hardening-check:\n${report}")
foreach(expected "Stack protected: no" "Fortify Source functions: no" "Immediate binding: no"
                 "Position Independent Executable: yes" "Read-only relocations: yes")
    string(FIND "${report}" " ${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "built with CXXFLAGS and LDFLAGS that say otherwise, "
                            "hardening-check does not show '${expected}'")
    endif()
endforeach()
