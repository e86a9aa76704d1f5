# How the build turns flex rules files into C++ sources, for the program, its
# tests and the benchmark alike.

# flex_scanner(NAME RULES OUTPUT [NEVER_BACKS_UP] [FLEX_OPTION...]) generates
# the scanner of RULES as the C++ source OUTPUT, through cmake/run-flex.cmake,
# and sets NAME_OUTPUTS to the sources to compile.  Every scanner the build
# compiles is made here, so that each fast table (-CF) goes through
# cmake/pad-transition-table.cmake, which gives it the room flex's inner
# loop reads past its end, and the flex step checks each one marked
# NEVER_BACKS_UP as cmake/run-flex.cmake says.  (The scanner checks and the
# proof also generate scanners that are never compiled, through the flex
# step alone: small rules files that the flex and padding steps must refuse,
# and variants of the rules that the proof must refuse.)
function(flex_scanner name rules output)
    cmake_parse_arguments(PARSE_ARGV 3 arg NEVER_BACKS_UP "" "")
    string(JOIN " " options ${arg_UNPARSED_ARGUMENTS})
    get_filename_component(rules ${rules} ABSOLUTE)
    get_filename_component(directory ${output} DIRECTORY)
    get_filename_component(stem ${output} NAME_WLE)
    set(run_flex ${PROJECT_SOURCE_DIR}/cmake/run-flex.cmake)
    set(backing_up "")
    if(arg_NEVER_BACKS_UP)
        set(backing_up -DBACKING_UP=${directory}/${stem}.backing-up.txt)
    endif()
    # Each command is written out whole, not gathered in a list first: a
    # list whose items are paths with a lone [ in them would not split
    # into its items again.
    if(options MATCHES "(^| )(-C[a-zA-Z]*F|-F|--fast)")
        set(unpadded ${directory}/${stem}.unpadded.cpp)
        set(pad ${PROJECT_SOURCE_DIR}/cmake/pad-transition-table.cmake)
        add_custom_command(OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -DFLEX=${FLEX_EXECUTABLE} -DRULES=${rules} "-DOPTIONS=${options}"
                    ${backing_up} -DOUT=${unpadded} -P ${run_flex}
            COMMAND ${CMAKE_COMMAND} -DIN=${unpadded} -DOUT=${output} -P ${pad}
            BYPRODUCTS ${unpadded}
            DEPENDS ${rules} ${run_flex} ${pad}
            COMMENT "[FLEX][${name}] Building scanner ${output}"
            VERBATIM)
    else()
        add_custom_command(OUTPUT ${output}
            COMMAND ${CMAKE_COMMAND} -DFLEX=${FLEX_EXECUTABLE} -DRULES=${rules} "-DOPTIONS=${options}"
                    ${backing_up} -DOUT=${output} -P ${run_flex}
            DEPENDS ${rules} ${run_flex}
            COMMENT "[FLEX][${name}] Building scanner ${output}"
            VERBATIM)
    endif()
    set(${name}_OUTPUTS ${output} PARENT_SCOPE)
endfunction()

# listfilter_scanner(NAME OUTPUT [RULES FILE] [FLEX_OPTION...]) generates
# the listing scanner, LISTFILTER_RULES (or FILE, a test's copy of it with a
# limit changed) with LISTFILTER_FLEX_TABLES and any further options (a
# prefix, say), which must never back up (its last group of rules is there
# for that): the program and the tests that hold its scanner in memory all
# take it from here, so they always test the same tables.
function(listfilter_scanner name output)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" RULES "")
    if(NOT arg_RULES)
        set(arg_RULES ${LISTFILTER_RULES})
    endif()
    flex_scanner(${name} ${arg_RULES} ${output} NEVER_BACKS_UP
                 ${LISTFILTER_FLEX_TABLES} ${arg_UNPARSED_ARGUMENTS})
    set(${name}_OUTPUTS ${${name}_OUTPUTS} PARENT_SCOPE)
endfunction()

# link_yywrap(TARGET) gives TARGET the end-of-input hook yywrap: from flex's
# static support library where the platform has one, so that only yywrap is
# linked in (its main() is left out, ours is defined, and nothing needs libfl
# at run time), else (a cross toolchain: mingw's, or arm64's, whose root
# holds no libfl.a) from src/yywrap.cpp, which gives the same answer.
# The compiler is asked where its libfl.a is, as well: CMake finds the
# multiarch folder (/usr/lib/x86_64-linux-gnu) in what the compiler said
# of its own link, which it cannot read when the build folder's or
# TMPDIR's path holds a quote or a lone [, and the program would then
# take its yywrap from src/yywrap.cpp, another program's bytes.  (A cross
# toolchain's compiler names no file of this machine's.)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libfl.a
                OUTPUT_VARIABLE libfl OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
set(libfl_folder "")
if(IS_ABSOLUTE "${libfl}")
    file(REAL_PATH "${libfl}" libfl)
    get_filename_component(libfl_folder "${libfl}" DIRECTORY)
endif()
find_library(LISTFILTER_LIBFL NAMES libfl.a HINTS ${libfl_folder})
# The library the programs take yywrap from, empty where they compile
# src/yywrap.cpp: the .deb's copyright file carries its notice.
set(LISTFILTER_YYWRAP_LIBRARY "")
if(LISTFILTER_LIBFL)
    set(LISTFILTER_YYWRAP_LIBRARY ${LISTFILTER_LIBFL})
endif()
function(link_yywrap target)
    if(LISTFILTER_YYWRAP_LIBRARY)
        target_link_libraries(${target} PRIVATE ${LISTFILTER_YYWRAP_LIBRARY})
    else()
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/yywrap.cpp)
    endif()
endfunction()
