# cmake -DIN=scanner.cpp -DOUT=padded.cpp -P pad-transition-table.cmake
#
# Works around a fault of flex 2.6.4's fast tables (-CF), flex's open bug
# report of the fast table's reads past its end on NUL and 0xFF input: the
# scanner reads past the end of its transition table, yy_transition.  The
# table is comb-packed: each state is a place in it, and its transition on
# byte class c is the entry c places further on, valid only when that
# entry's yy_verify equals c.  The inner loop reads that entry for whatever
# class the next byte has, and flex declares the table only a few entries
# longer than the places of its states, too few for a state placed near the
# end and a high class: an input with NUL and 0xFF bytes gets there.
#
# This step declares the table 256 entries longer.  Every state's place is
# inside the table and an 8-bit scanner's classes go up to 256 (the NUL
# class of one without yy_ec), so every read then lands in it.  C fills the
# entries past the initializer with zero, and a yy_verify of 0 matches no
# class the loop reads there (class 0, the end-of-buffer class, only ever
# reads a state's own place), so the loop stops as at any other missing
# transition.
#
# The step knows one shape of generated source, flex 2.6's, and only an
# 8-bit scanner: a 7-bit one indexes its 128-entry yy_ec, or its 128-wide
# rows, with bytes up to 255, out of bounds whatever the padding.  Anything
# else fails the build here rather than leave a scanner that reads out of
# bounds.
#
# The step can go when the flex the build finds no longer reads past the
# table: when, with this step made a plain copy of IN to OUT, the sanitizer
# workflow still passes.  With flex 2.6.4, whose NEWS notes no fix, it does
# not: the in-memory bound sweep (every byte value in every context) and the
# cases nul-and-xff-next-to-every-class and
# nul-and-xff-next-to-every-class-in-header fail there on a
# global-buffer-overflow read of yy_transition.
cmake_minimum_required(VERSION 3.25)

function(fail why)
    message(FATAL_ERROR "pad-transition-table: ${IN} does not have the shape this step "
                        "knows (${why}); its -CF table cannot be padded safely. Check the "
                        "flex version, or build without -CF.")
endfunction()

file(READ "${IN}" source)

# The reads this step covers, and no others: the inner loop's, the NUL
# transition's, and the rescan after a NUL (which follows known transitions).
foreach(piece
        "(yy_trans_info = &yy_current_state[yy_c])->"
        "yy_verify == yy_c;"
        "yy_current_state += yy_trans_info->yy_nxt;"
        "yy_act = yy_current_state[-1].yy_nxt;"
        "yy_trans_info = &yy_current_state[(unsigned int) yy_c];")
    string(FIND "${source}" "${piece}" at)
    if(at EQUAL -1)
        fail("no \"${piece}\"")
    endif()
endforeach()
string(REPLACE "yy_current_state[" "" rest "${source}")
string(LENGTH "${source}" length)
string(LENGTH "${rest}" rest_length)
math(EXPR count "(${length} - ${rest_length}) / 17")
if(NOT count EQUAL 4)
    fail("${count} reads of yy_current_state[], not the four known")
endif()

# 8-bit: a yy_ec of 256 byte classes, or without one a NUL class of 256
# (the byte itself is the class).
string(REGEX MATCHALL "yy_ec\\[[0-9]+\\] =" declared "${source}")
list(LENGTH declared count)
if(count GREATER 1)
    fail("${count} yy_ec tables, not one")
elseif(count EQUAL 1 AND NOT declared STREQUAL "yy_ec[256] =")
    fail("${declared}: not a table of 256 byte classes, a 7-bit scanner")
elseif(count EQUAL 0)
    if(NOT source MATCHES "\n\tint yy_c = ([0-9]+);\n")
        fail("no NUL class in yy_try_NUL_trans")
    elseif(NOT CMAKE_MATCH_1 EQUAL 256)
        fail("no yy_ec and a NUL class of ${CMAKE_MATCH_1}, not 256: a 7-bit scanner")
    endif()
endif()

set(declaration "static const struct yy_trans_info yy_transition\\[([0-9]+)\\] =\n")
string(REGEX MATCHALL "${declaration}" found "${source}")
list(LENGTH found count)
if(NOT count EQUAL 1)
    fail("${count} yy_transition tables, not one")
endif()
string(REGEX MATCH "${declaration}" old "${source}")
math(EXPR size "${CMAKE_MATCH_1} + 256")
string(REPLACE "${old}"
       "/* 256 entries longer than flex made it: see pad-transition-table.cmake */\n\
static const struct yy_trans_info yy_transition[${size}] =\n"
       source "${source}")
file(WRITE "${OUT}" "${source}")
