# cmake -DFLEX=flex "-DRULES=a.l;b.l..." -DWORK=folder -P same-tables.cmake
#
# Fails unless flex makes the same tables of every rules file in RULES: the
# reformatted copies of a rules file that the readers' tests use must be
# the same scanner, or a reader that answers otherwise on one would be
# right to.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY "${WORK}")
set(first "")
foreach(rules IN LISTS RULES)
    get_filename_component(name "${rules}" NAME_WE)
    execute_process(COMMAND "${FLEX}" -L "-o${WORK}/${name}.c" "${rules}"
                    RESULT_VARIABLE result ERROR_VARIABLE errors)
    if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
        message(FATAL_ERROR "flex fails or warns on ${rules}:\n${errors}")
    endif()
    file(READ "${WORK}/${name}.c" scanner)
    string(REGEX MATCHALL "static const [a-zA-Z0-9_]+ yy_[a-z_]+\\[[0-9]+\\] =[^;]*;" tables "${scanner}")
    list(LENGTH tables count)
    if(count LESS 3)
        message(FATAL_ERROR "the scanner of ${rules} holds ${count} tables: is it a flex scanner?")
    endif()
    if(first STREQUAL "")
        set(first "${rules}")
        set(want "${tables}")
    elseif(NOT tables STREQUAL want)
        message(FATAL_ERROR "flex makes other tables of ${rules} than of ${first}: "
                            "it is not the same scanner reformatted")
    endif()
endforeach()
list(LENGTH RULES count)
message(STATUS "flex makes the same tables of the ${count} rules files")
