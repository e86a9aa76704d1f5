# cmake -DIN=listfilter.l -DOUT=derived.l -DVARIANT=raised-bounds|small-blocks
#       -P derive-rules.cmake
#
# Writes a copy of the rules file IN with some of its limits changed, for a
# test that builds the scanner from it and holds it to the reference:
#   raised-bounds  the runs of line ends taken up to 700 LF, 700 CR (before
#                  an LF or not: a run of CRs is bounded as its twin that
#                  ends in LF is, or the scanner backs up), 400 CR LF, and
#                  399 CR LF before a lone CR: a retuning of the run rules
#                  must need no other change;
#   small-blocks   input read 64 bytes at a time into a buffer of 128 and an
#                  output block of 64 bytes, shorter than many matches and
#                  their output: every block size must work.
# Each change must hit its text as often as it says, whatever the count in
# it is today, or the step fails: a test that quietly built the rules file unchanged
# would show nothing.
cmake_minimum_required(VERSION 3.25)

file(READ "${IN}" rules)

# replace(TIMES REGEX REPLACEMENT): in CMake's regular expressions a brace is
# an ordinary character and \\ a backslash; REGEX holds no semicolon.
function(replace times regex replacement)
    string(REGEX MATCHALL "${regex}" found "${rules}")
    list(LENGTH found count)
    if(NOT count EQUAL times)
        message(FATAL_ERROR "derive-rules: ${IN} holds ${count} matches of [${regex}], "
                            "not ${times}: the ${VARIANT} variant no longer knows the rules file")
    endif()
    string(REGEX REPLACE "${regex}" "${replacement}" rules "${rules}")
    set(rules "${rules}" PARENT_SCOPE)
endfunction()

if(VARIANT STREQUAL "raised-bounds")
    replace(1 [[<BODY>\\n{1,[0-9]+}]] [[<BODY>\\n{1,700}]])
    replace(2 [[<BODY>\\r{1,[0-9]+}]] [[<BODY>\\r{1,700}]])
    replace(1 [[<BODY>\(\\r\\n\){1,[0-9]+} ]] [[<BODY>(\\r\\n){1,400} ]])
    replace(1 [[<BODY>\(\\r\\n\){1,[0-9]+}\\r]] [[<BODY>(\\r\\n){1,399}\\r]])
elseif(VARIANT STREQUAL "small-blocks")
    replace(1 "\n#define YY_READ_BUF_SIZE [^\n]*" "\n#define YY_READ_BUF_SIZE 64")
    replace(1 "\n#define YY_BUF_SIZE [^\n]*" "\n#define YY_BUF_SIZE 128")
    replace(1 "\nstatic char output_block\\[[^\n]*\\]" "\nstatic char output_block[64]")
else()
    message(FATAL_ERROR "derive-rules: unknown VARIANT \"${VARIANT}\"")
endif()

file(WRITE "${OUT}" "${rules}")
