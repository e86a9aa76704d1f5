# cmake -DIN=scanner.cpp -DOUT=padded.cpp -P pad-transition-table.cmake
#
# Gives a scanner generated with flex's fast tables (-CF) room past the end
# of its transition table.  The table is comb-packed: each state is a place
# in yy_transition, and its transition on byte class c is the entry c places
# further on, valid only when that entry's yy_verify equals c.  The inner
# loop reads that entry for whatever class the next byte has, so in a state
# placed near the end of the table it reads past the end (an input with NUL
# and 0xFF bytes gets there, as the sanitizer build shows).  Entries of zero
# appended to the table, one per class and one more, turn those reads into
# reads of entries whose yy_verify (0) matches no class the loop can read
# there (class 0, the end-of-buffer class, only ever reads a state's own
# place), so the loop stops as at any other missing transition.
#
# The step knows one shape of generated source, flex 2.6's; any other fails
# the build here rather than leave a scanner that reads out of bounds.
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

# The highest class any of them uses: the byte classes of yy_ec (or the
# byte itself without them) and the NUL class of yy_try_NUL_trans.  Only an
# 8-bit scanner is known: a 7-bit one indexes its 128-entry yy_ec, or its
# 128-wide rows, with bytes up to 255, out of bounds whatever the padding.
if(NOT source MATCHES "\n\tint yy_c = ([0-9]+);\n")
    fail("no NUL class in yy_try_NUL_trans")
endif()
set(top ${CMAKE_MATCH_1})
string(REGEX MATCHALL "yy_ec\\[[0-9]+\\] =" declared "${source}")
list(LENGTH declared count)
if(count GREATER 1)
    fail("${count} yy_ec tables, not one")
elseif(count EQUAL 1 AND NOT declared STREQUAL "yy_ec[256] =")
    fail("${declared}: not a table of 256 byte classes, a 7-bit scanner")
elseif(count EQUAL 0 AND top LESS 256)
    fail("no yy_ec and a NUL class of ${top}, below 256: a 7-bit scanner")
endif()
if(count EQUAL 1)
    if(NOT source MATCHES "static const YY_CHAR yy_ec\\[256\\] =\n    {([^}]*)}")
        fail("yy_ec not in the form known")
    endif()
    string(REGEX MATCHALL "[0-9]+" classes "${CMAKE_MATCH_1}")
    list(LENGTH classes count)
    if(NOT count EQUAL 256)
        fail("yy_ec holds ${count} classes, not 256")
    endif()
    foreach(class IN LISTS classes)
        if(class GREATER top)
            set(top ${class})
        endif()
    endforeach()
endif()
math(EXPR padding "${top} + 1")

# The table: flex declares it a few entries longer than it fills (too few
# for its last states, which is the fault), the rest being zero.
set(declaration "static const struct yy_trans_info yy_transition\\[([0-9]+)\\] =\n    {\n")
string(REGEX MATCHALL "${declaration}" found "${source}")
list(LENGTH found count)
if(NOT count EQUAL 1)
    fail("${count} yy_transition tables, not one")
endif()
string(REGEX MATCH "${declaration}" head "${source}")
set(size ${CMAKE_MATCH_1})
string(FIND "${source}" "${head}" start)
string(LENGTH "${head}" length)
math(EXPR body_start "${start} + ${length}")
string(SUBSTRING "${source}" ${body_start} -1 rest)
string(FIND "${rest}" "    };\n" body_length)
if(body_length EQUAL -1)
    fail("no end to yy_transition")
endif()
string(SUBSTRING "${rest}" 0 ${body_length} body)
string(REGEX REPLACE "{ *-?[0-9]+, *-?[0-9]+ }," "" left "${body}")
if(NOT left MATCHES "^[ \n]*$")
    fail("yy_transition holds something other than {verify, next} entries")
endif()
string(REGEX MATCHALL "{" entries "${body}")
list(LENGTH entries count)
if(count GREATER size)
    fail("yy_transition declares ${size} entries and holds ${count}")
endif()

math(EXPR padded_size "${size} + ${padding}")
string(REPEAT " {   0,   0 }," ${padding} zeros)
string(SUBSTRING "${source}" 0 ${start} before)
math(EXPR after_start "${body_start} + ${body_length}")
string(SUBSTRING "${source}" ${after_start} -1 after)
set(note "/* ${padding} entries of zero past the end: see pad-transition-table.cmake */\n")
file(WRITE "${OUT}"
     "${before}${note}static const struct yy_trans_info yy_transition[${padded_size}] =\n    {\n"
     "${body}\n${zeros}\n${after}")
