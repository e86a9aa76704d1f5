# cmake -DIN=listfilter.l -DOUT=derived.l -DVARIANT=raised-bounds|small-blocks
#       [-DFALLBACK=ON | -DCHECK=derived.l] -P derive-rules.cmake
#
# Writes a copy of the rules file IN with some of its limits changed, for a
# test that builds the scanner from it and holds it to the reference:
#   raised-bounds  the runs of line ends taken up to 700 LF, 700 CR (before
#                  an LF or not: a run of CRs is bounded as its twin that
#                  ends in LF is, or the scanner backs up), 400 CR LF, and
#                  399 CR LF before a lone CR: a retuning of the run rules
#                  must need no other change;
#   small-blocks   input read 64 bytes at a time into a buffer of 128 and an
#                  output block (the one static char array) of 64 bytes,
#                  shorter than many matches and their output: every block
#                  size must work.
# Each change must hit its text as often as it says, whatever the count in
# it is today, or the step fails, showing the text it looked for and the
# lines that come near it with their blanks and line ends visible: a test
# that quietly built the rules file unchanged would show nothing.  The
# text is found by its meaning, not its layout: a rule at the start of a
# line with any blanks before it and before its action, a #define with any
# blanks, the output block by any name.
#
# With FALLBACK (the build's step) a failure writes IN unchanged and warns,
# so that the build of everything else goes on; the test that derives the
# copy again with CHECK (differential/derive-VARIANT) then fails alone,
# and the tests of the copy, which need it, do not run.  With CHECK the
# copy is not written but compared with the file CHECK, the build's copy.
cmake_minimum_required(VERSION 3.25)

file(READ "${IN}" rules)
# A leading line end, so that every line starts after one; and each line
# within a comment starts after a mark, so that no text in a comment is
# taken for what is looked for.  The mark goes again before the copy is
# written.
set(mark "@derive-rules:in-a-comment@")
set(rest "${rules}")
set(rules "\n")
while(NOT rest STREQUAL "")
    string(FIND "${rest}" "/*" start)
    if(start LESS 0)
        string(APPEND rules "${rest}")
        break()
    endif()
    string(SUBSTRING "${rest}" 0 ${start} before)
    string(SUBSTRING "${rest}" ${start} -1 rest)
    string(FIND "${rest}" "*/" end)
    if(end LESS 0)
        set(end -1)
    else()
        math(EXPR end "${end} + 2")
    endif()
    string(SUBSTRING "${rest}" 0 ${end} comment)
    if(end LESS 0)
        set(rest "")
    else()
        string(SUBSTRING "${rest}" ${end} -1 rest)
    endif()
    string(REPLACE "\n" "\n${mark}" comment "${comment}")
    string(APPEND rules "${before}${comment}")
endwhile()
set(failures "")

# Pieces of the regular expressions below.  In CMake's a brace is an
# ordinary character; a backslash is matched by [\\] (bs) and an opening
# parenthesis by [(]; in a byte class a backslash stands for itself.
set(nl "\n")
set(blank "[ \t]")
set(bs [=[[\\]]=])

include(${CMAKE_CURRENT_LIST_DIR}/../common/visible.cmake)

# replace(TIMES NEAR REGEX REPLACEMENT): REGEX, which starts at a line end
# and holds no semicolon, must match TIMES times; each match becomes
# REPLACEMENT (\1 and on are its groups).  NEAR is a plain text that the
# lines the failure message shows hold.
function(replace times near regex replacement)
    string(REGEX MATCHALL "${regex}" found "${rules}")
    list(LENGTH found count)
    if(NOT count EQUAL times)
        visible("${regex}" shown)
        set(lines "")
        string(SUBSTRING "${rules}" 1 -1 rest)
        while(NOT rest STREQUAL "")
            string(FIND "${rest}" "\n" end)
            if(end LESS 0)
                set(line "${rest}")
                set(rest "")
            else()
                math(EXPR end "${end} + 1")
                string(SUBSTRING "${rest}" 0 ${end} line)
                string(SUBSTRING "${rest}" ${end} -1 rest)
            endif()
            string(REPLACE "${mark}" "" line "${line}")
            string(FIND "${line}" "${near}" at)
            if(at GREATER_EQUAL 0)
                visible("${line}" line)
                string(APPEND lines "\n    ${line}")
            endif()
        endwhile()
        if(lines STREQUAL "")
            set(lines " none")
        endif()
        set(failures "${failures}\n  ${count} matches, not ${times}, of ${shown}\n  the lines that hold \"${near}\":${lines}"
            PARENT_SCOPE)
        return()
    endif()
    string(REGEX REPLACE "${regex}" "${replacement}" rules "${rules}")
    set(rules "${rules}" PARENT_SCOPE)
endfunction()

# rule(TIMES NEAR PATTERN NEW): the rule whose pattern PATTERN (a regular
# expression) starts a line, after any blanks (flex reads a rule so
# indented as it reads it unindented), and ends at a blank gets the
# pattern NEW.
function(rule times near pattern new)
    replace(${times} "${near}" "${nl}(${blank}*)${pattern}(${blank})" "${nl}\\1${new}\\2")
    set(rules "${rules}" PARENT_SCOPE)
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

# define(NAME VALUE): the one #define of NAME gets VALUE, in place of the
# old one and any comment or continued line after it.
function(define name value)
    replace(1 "${name}" "${nl}(${blank}*#${blank}*define${blank}+${name}${blank}+)([^${nl}\\\\]|${bs}[^${nl}]|${bs}${nl})*"
            "${nl}\\1${value}")
    set(rules "${rules}" PARENT_SCOPE)
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

if(VARIANT STREQUAL "raised-bounds")
    rule(1 [[\n{1,]] "<BODY>${bs}n{1,[0-9]+}" [[<BODY>\\n{1,700}]])
    rule(1 [[\r{1,]] "<BODY>${bs}r{1,[0-9]+}${bs}n" [[<BODY>\\r{1,700}\\n]])
    rule(1 [[\r{1,]] "<BODY>${bs}r{1,[0-9]+}" [[<BODY>\\r{1,700}]])
    rule(1 [[(\r\n){1,]] "<BODY>[(]${bs}r${bs}n[)]{1,[0-9]+}" [[<BODY>(\\r\\n){1,400}]])
    rule(1 [[(\r\n){1,]] "<BODY>[(]${bs}r${bs}n[)]{1,[0-9]+}${bs}r" [[<BODY>(\\r\\n){1,399}\\r]])
elseif(VARIANT STREQUAL "small-blocks")
    define(YY_READ_BUF_SIZE 64)
    define(YY_BUF_SIZE 128)
    # The output block: the rules file's one static char array, whatever
    # its name.
    replace(1 "static char" "${nl}(${blank}*static${blank}+char${blank}+[A-Za-z_][A-Za-z0-9_]*${blank}*)[[][^]${nl}]*[]]"
            "${nl}\\1[64]")
else()
    message(FATAL_ERROR "derive-rules: unknown VARIANT \"${VARIANT}\"")
endif()

string(SUBSTRING "${rules}" 1 -1 rules)
string(REPLACE "${mark}" "" rules "${rules}")
if(NOT failures STREQUAL "")
    set(failures "derive-rules: the ${VARIANT} variant no longer knows the rules file ${IN}:${failures}")
    if(FALLBACK)
        message(WARNING "${failures}\nIts scanner is built from the rules file unchanged, and "
                        "its tests do not run: differential/derive-${VARIANT} fails instead.")
        file(READ "${IN}" rules)
    else()
        message(FATAL_ERROR "${failures}")
    endif()
endif()
if(CHECK)
    file(READ "${CHECK}" built)
    if(NOT built STREQUAL rules)
        message(FATAL_ERROR "derive-rules: ${CHECK}, the build's ${VARIANT} copy of ${IN}, is not "
                            "what the rules file gives now: build the tests again")
    endif()
    message(STATUS "derive-rules: ${CHECK} is ${IN} with the ${VARIANT} variant's changes")
else()
    file(WRITE "${OUT}" "${rules}")
endif()
