# cmake -DRULES=fixture.l -DEDITS=edits.txt -P check-variants-follow.cmake
#
# The proof's variants follow a reformatting of the rules file: each
# variant's text that RULES holds (EDITS lists the variants' edit files,
# PREFIX:COUNT a line, as tests/proof/CMakeLists.txt writes them) is found
# in RULES respaced and with its actions split over lines as well
# (variant-text.cmake).  A text that RULES no longer holds is not this
# check's to report: that variant's own test fails.  (What each
# reformatting does is checked on rules of its own, in
# check-make-variant.cmake.)
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/variant-text.cmake)

file(READ "${RULES}" rules)
foreach(how respace split)
    reformat("${rules}" ${how} reformatted_${how})
endforeach()

file(STRINGS "${EDITS}" variants)
set(checked 0)
foreach(variant IN LISTS variants)
    string(REGEX REPLACE ":[0-9]+$" "" prefix "${variant}")
    string(REGEX REPLACE "^.*:" "" count "${variant}")
    foreach(i RANGE 1 ${count})
        file(READ "${prefix}.${i}.from" from)
        variant_replace("${rules}" "${from}" "" ignored found)
        if(found EQUAL 0)
            continue()
        endif()
        math(EXPR checked "${checked} + 1")
        foreach(how respace split)
            variant_replace("${reformatted_${how}}" "${from}" "" ignored found_there)
            if(NOT found_there EQUAL found)
                visible_lines("${from}" shown)
                get_filename_component(name "${prefix}" NAME)
                message(SEND_ERROR "variant ${name}, edit ${i}: its text is found ${found} times in the rules "
                                   "file, ${found_there} times in it reformatted (${how}):\n${shown}")
            endif()
        endforeach()
    endforeach()
endforeach()
message(STATUS "${checked} variant texts found in the rules file, respaced and split")
