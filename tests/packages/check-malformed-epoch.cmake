cmake_minimum_required(VERSION 3.25)
# Configures SOURCE_DIR in WORK with SOURCE_DATE_EPOCH set to each value
# that is no number of seconds a stamp can hold, and fails unless each
# configure stops and says so: taken as it stands, an empty value would
# stamp the man page with the clock's date.
set(values "" "abc" "17e8" "-1" "253402300800")
set(index 0)
foreach(value IN LISTS values)
    set(build "${WORK}/${index}")
    math(EXPR index "${index} + 1")
    file(REMOVE_RECURSE "${build}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "SOURCE_DATE_EPOCH=${value}"
                            ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${build}" -G "${GENERATOR}"
                            -DBUILD_TESTING=OFF
                    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE result)
    string(REGEX REPLACE "[ \n]+" " " log "${log}")
    if(result EQUAL 0 OR NOT log MATCHES "SOURCE_DATE_EPOCH is '${value}', not a number of seconds")
        message(FATAL_ERROR "SOURCE_DATE_EPOCH='${value}': the configure step "
                            "did not stop with the stamp's message (status ${result}):\n${log}")
    endif()
    message(STATUS "SOURCE_DATE_EPOCH='${value}': refused")
    file(REMOVE_RECURSE "${build}")
endforeach()
