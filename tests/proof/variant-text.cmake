# What make-variant.cmake does to the rules file's text, for it and for the
# checks of it (check-make-variant.cmake, check-variants-follow.cmake).

# variant_regex(TEXT OUT): a regular expression that matches TEXT, with
# each run of spaces, tabs and line ends between two of its pieces standing
# for any such run, so that a respacing of the rules file or an action split
# over lines leaves a variant applying.  What stays exact: every other
# character, the inside of a string or character literal, and a run at
# either end of TEXT, where it marks the end of a pattern or of a line: a
# run without a line end stands for one or more spaces or tabs, one with
# line ends for as many line ends, each after any spaces or tabs, and then
# for spaces or tabs if it has some after its last line end.
function(variant_regex text out)
    string(LENGTH "${text}" n)
    set(regex "")
    set(quote "")
    set(i 0)
    while(i LESS n)
        string(SUBSTRING "${text}" ${i} 1 c)
        if(quote STREQUAL "" AND c MATCHES "^[ \t\r\n]$")
            set(j ${i})
            set(run "")
            while(j LESS n)
                string(SUBSTRING "${text}" ${j} 1 d)
                if(NOT d MATCHES "^[ \t\r\n]$")
                    break()
                endif()
                string(APPEND run "${d}")
                math(EXPR j "${j} + 1")
            endwhile()
            if(i GREATER 0 AND j LESS n)
                string(APPEND regex "[ \t\r\n]+")
            else()
                string(REGEX REPLACE "[^\n]" "" ends "${run}")
                string(LENGTH "${ends}" k)
                if(k EQUAL 0)
                    string(APPEND regex "[ \t]+")
                else()
                    foreach(e RANGE 1 ${k})
                        string(APPEND regex "[ \t]*\n")
                    endforeach()
                    if(run MATCHES "[ \t]$")
                        string(APPEND regex "[ \t]+")
                    endif()
                endif()
            endif()
            set(i ${j})
            continue()
        endif()
        if(c MATCHES "^[A-Za-z0-9_ \t\r\n]$")
            string(APPEND regex "${c}")
        else()
            string(APPEND regex "\\${c}")
        endif()
        if(c STREQUAL "\\")
            # the next character goes with it, in a literal and out of one
            math(EXPR i "${i} + 1")
            if(i LESS n)
                string(SUBSTRING "${text}" ${i} 1 c)
                if(c MATCHES "^[A-Za-z0-9_ \t\r\n]$")
                    string(APPEND regex "${c}")
                else()
                    string(APPEND regex "\\${c}")
                endif()
            endif()
        elseif(quote STREQUAL "" AND (c STREQUAL "\"" OR c STREQUAL "'"))
            set(quote "${c}")
        elseif(c STREQUAL quote)
            set(quote "")
        endif()
        math(EXPR i "${i} + 1")
    endwhile()
    set(${out} "${regex}" PARENT_SCOPE)
endfunction()

# variant_replace(TEXT FROM TO OUT COUNT): TEXT with every match of FROM
# (as variant_regex reads it) replaced by TO, and how many there were.
function(variant_replace text from to out count)
    variant_regex("${from}" regex)
    set(done "")
    set(rest "${text}")
    set(found 0)
    while(TRUE)
        string(REGEX MATCH "${regex}" match "${rest}")
        if(match STREQUAL "")
            break()
        endif()
        string(FIND "${rest}" "${match}" at)
        string(LENGTH "${match}" length)
        string(SUBSTRING "${rest}" 0 ${at} before)
        math(EXPR after "${at} + ${length}")
        string(SUBSTRING "${rest}" ${after} -1 rest)
        string(APPEND done "${before}${to}")
        math(EXPR found "${found} + 1")
    endwhile()
    set(${out} "${done}${rest}" PARENT_SCOPE)
    set(${count} ${found} PARENT_SCOPE)
endfunction()

# visible(TEXT OUT), and a text of several lines shown as lines: each
# {LF} ends one.
include(${CMAKE_CURRENT_LIST_DIR}/../common/visible.cmake)
function(visible_lines text out)
    visible("${text}" text)
    string(REPLACE "{LF}" "{LF}\n" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# reformat(TEXT HOW OUT): the rules file's text reformatted without a change
# of meaning, each way a maintainer might (its user code, after the second
# %%, is left as it is):
#   respace   one space between each rule's pattern and its action, and
#             between each definition's name and its pattern;
#   split     each rule's action over several lines, one statement to a
#             line, and the header counter's if apart from its BEGIN;
#   comments  the comments within one-line actions dropped, a comment added
#             at the start of each action, and the indented comments of the
#             definitions and the rules reflowed into one line each.
function(reformat text how out)
    string(FIND "${text}" "\n%%\n" first)
    math(EXPR from "${first} + 4")
    string(SUBSTRING "${text}" ${from} -1 rest)
    string(FIND "${rest}" "\n%%\n" second)
    if(first EQUAL -1 OR second EQUAL -1)
        message(FATAL_ERROR "reformat: no rules section between two %% lines")
    endif()
    math(EXPR second "${from} + ${second}")
    math(EXPR length "${second} - ${first}")
    string(SUBSTRING "${text}" 0 ${first} definitions)
    string(SUBSTRING "${text}" ${first} ${length} rules)
    string(SUBSTRING "${text}" ${second} -1 user)
    if(how STREQUAL "respace")
        string(REGEX REPLACE "(\n<[^ \t\n]*)[ \t]+" "\\1 " rules "${rules}")
        string(REGEX REPLACE "(\n[a-z_]+)[ \t][ \t]+([^ \t\n])" "\\1 \\2" definitions "${definitions}")
    elseif(how STREQUAL "split")
        string(REGEX REPLACE "(\n<[^ \t\n]*[ \t]+){[ \t]*" "\\1{\n        " rules "${rules}")
        string(REGEX REPLACE ";[ \t]*}(\n)" ";\n    }\\1" rules "${rules}")
        set(before "")
        while(NOT before STREQUAL rules)
            set(before "${rules}")
            string(REGEX REPLACE "(\n        [^\n]*;)[ \t]+([^\n])" "\\1\n        \\2" rules "${rules}")
        endwhile()
        string(REGEX REPLACE "(\n        if \\([^\n]*\\))[ \t]+BEGIN" "\\1\n            BEGIN"
               rules "${rules}")
    elseif(how STREQUAL "comments")
        string(REGEX REPLACE "(\n<[^ \t\n]*[ \t]+){ /\\*[^*\n]*\\*/ }" "\\1{ }" rules "${rules}")
        string(REGEX REPLACE "(\n<[^ \t\n]*[ \t]+){" "\\1{ /* reformatted */" rules "${rules}")
        foreach(part definitions rules)
            set(before "")
            while(NOT before STREQUAL ${part})
                set(before "${${part}}")
                string(REGEX REPLACE "(\n /\\*[^\n]*)\n    ([^ \n])" "\\1 \\2" ${part} "${${part}}")
            endwhile()
        endforeach()
    else()
        message(FATAL_ERROR "reformat: no such way as ${how}")
    endif()
    set(${out} "${definitions}${rules}${user}" PARENT_SCOPE)
endfunction()
