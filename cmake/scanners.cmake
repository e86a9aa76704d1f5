# How the build turns flex rules files into C++ sources, for the program, its
# tests and the benchmark alike.

# flex_scanner(NAME RULES OUTPUT [FLEX_OPTION...]) generates the scanner of
# RULES as the C++ source OUTPUT and sets NAME_OUTPUTS to the sources to
# compile; with fast tables (-CF) flex's source goes through
# cmake/pad-transition-table.cmake, which gives its transition table the
# room flex's inner loop reads past the end, or fails the build when the
# source is not of the shape it knows.
function(flex_scanner name rules output)
    string(JOIN " " options ${ARGN})
    if(NOT options MATCHES "(^| )(-C[a-zA-Z]*F|-F|--fast)")
        FLEX_TARGET(${name} ${rules} ${output} COMPILE_FLAGS "${options}")
        set(${name}_OUTPUTS ${FLEX_${name}_OUTPUTS} PARENT_SCOPE)
        return()
    endif()
    get_filename_component(directory ${output} DIRECTORY)
    get_filename_component(stem ${output} NAME_WLE)
    set(unpadded ${directory}/${stem}.unpadded.cpp)
    FLEX_TARGET(${name} ${rules} ${unpadded} COMPILE_FLAGS "${options}")
    set(script ${PROJECT_SOURCE_DIR}/cmake/pad-transition-table.cmake)
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -DIN=${unpadded} -DOUT=${output} -P ${script}
        DEPENDS ${unpadded} ${script}
        COMMENT "[FLEX][${name}] padding the fast transition table of ${output}"
        VERBATIM)
    set(${name}_OUTPUTS ${output} PARENT_SCOPE)
endfunction()

# listfilter_scanner(NAME OUTPUT [FLEX_OPTION...]) generates the listing
# scanner, LISTFILTER_RULES with LISTFILTER_FLEX_TABLES and any further
# options (a prefix, say): the program and the tests that hold its scanner
# in memory both take it from here, so they always test the same tables.
function(listfilter_scanner name output)
    flex_scanner(${name} ${LISTFILTER_RULES} ${output} ${LISTFILTER_FLEX_TABLES} ${ARGN})
    set(${name}_OUTPUTS ${${name}_OUTPUTS} PARENT_SCOPE)
endfunction()

# link_yywrap(TARGET) gives TARGET the end-of-input hook yywrap: from flex's
# static support library where the platform has one, so that only yywrap is
# linked in (its main() is left out, ours is defined, and nothing needs libfl
# at run time), else (a mingw toolchain) from src/yywrap.cpp, which gives
# the same answer.
find_library(LISTFILTER_LIBFL NAMES libfl.a)
function(link_yywrap target)
    if(LISTFILTER_LIBFL)
        target_link_libraries(${target} PRIVATE ${LISTFILTER_LIBFL})
    else()
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/yywrap.cpp)
    endif()
endfunction()
