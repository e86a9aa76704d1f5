# cmake -DWORK=folder -P check-make-variant.cmake
#
# make-variant.cmake on rules files of this check's own, in WORK: a table
# of cases, each a rules text, an edit (FROM, TO), and the variant it must
# make, or the text its message must show when FROM is not there (the rules
# then unchanged, so that the build goes on and the variant's test alone
# fails); and each reformatting, on a rules file, with what it must make.
cmake_minimum_required(VERSION 3.25)
set(script ${CMAKE_CURRENT_LIST_DIR}/make-variant.cmake)
file(MAKE_DIRECTORY "${WORK}")

# case(NAME RULES FROM TO EXPECTED [STATUS regex]): EXPECTED is the variant;
# with STATUS, the message must match the regex.
function(case name rules from to expected)
    file(WRITE "${WORK}/rules.l" "${rules}")
    file(WRITE "${WORK}/edit.1.from" "${from}")
    file(WRITE "${WORK}/edit.1.to" "${to}")
    execute_process(COMMAND ${CMAKE_COMMAND} -DRULES=${WORK}/rules.l -DOUT=${WORK}/variant.l
                            -DSTATUS=${WORK}/status.txt -DEDITS=${WORK}/edit -DCOUNT=1 -P ${script}
                    RESULT_VARIABLE result ERROR_VARIABLE error)
    file(READ "${WORK}/variant.l" variant)
    file(READ "${WORK}/status.txt" status)
    set(wrong "")
    if(NOT result EQUAL 0)
        set(wrong "make-variant failed: ${error}")
    elseif(NOT variant STREQUAL expected)
        set(wrong "the variant is\n${variant}\nwhere it should be\n${expected}")
    elseif(ARGC GREATER 5 AND NOT status MATCHES "${ARGV5}")
        set(wrong "the message is\n${status}\nwhich does not match ${ARGV5}")
    elseif(ARGC EQUAL 5 AND NOT status STREQUAL "")
        set(wrong "a message where the edit applies:\n${status}")
    endif()
    if(wrong STREQUAL "")
        message(STATUS "ok: ${name}")
    else()
        message(SEND_ERROR "${name}: ${wrong}")
    endif()
endfunction()

set(rules "%%\n<BODY>\\n            { emit(\"\\n\"); }\n<BODY>\\r{1,255}\\n   { line_ends(yyleng - 1); }\n")

# A run of spaces between pattern and action, or within the action, may be
# any run: respaced, or split over lines.
case("respaced" "%%\n<BODY>\\n { emit(\"\\n\"); }\n"
     [[<BODY>\n            { emit("\n"); }]] [[<BODY>\n { emit("\n"); x(); }]]
     "%%\n<BODY>\\n { emit(\"\\n\"); x(); }\n")
case("split over lines" "%%\n<BODY>\\n {\n    emit(\"\\n\");\n}\n"
     [[<BODY>\n { emit("\n"); }]] "X"
     "%%\nX\n")
# Every occurrence.
case("each occurrence" "a(1); b;\na(1);\n" "a(1);" "a(2);" "a(2); b;\na(2);\n")
# Exact: a literal's spaces, a pattern's end marked by the space after it,
# where a trailing line end stops (not at the next line's indentation).
case("a literal's spaces" "%%\n<BODY>\\r { emit(\"    \\n\"); }\n"
     [[{ emit("  \n"); }]] "X"
     "%%\n<BODY>\\r { emit(\"    \\n\"); }\n" "emit\\(\"··\\\\n\"\\);")
case("a pattern's end" "${rules}" [[<BODY>\r{1,255} ]] "Y " "${rules}" "r\\{1,255\\}·")
case("a pattern's end, respaced" "%%\n<BODY>\\r{1,255}\t\t{ a(); }\n" [[<BODY>\r{1,255} ]] [[<BODY>\r{1,256} ]]
     "%%\n<BODY>\\r{1,256} { a(); }\n")
case("a line's end" "x();  \n    y();\n" "x();\n" "" "    y();\n")
# Not there: the rules unchanged, and the text shown with its spaces and
# line ends visible.
case("no longer there" "${rules}" "<BODY>\\n   { emit(\"\\r\"); }\n" "X" "${rules}"
     "no longer holds the text.*\n    <BODY>\\\\n···\\{·emit\\(\"\\\\r\"\\);·\\}\\{LF\\}\nUpdate the variant")

# reformatted(NAME HOW RULES EXPECTED): make-variant.cmake's reformatting
# HOW of RULES must be EXPECTED.
function(reformatted name how rules expected)
    file(WRITE "${WORK}/rules.l" "${rules}")
    execute_process(COMMAND ${CMAKE_COMMAND} -DRULES=${WORK}/rules.l -DOUT=${WORK}/variant.l
                            -DSTATUS=${WORK}/status.txt -DREFORMAT=${how} -P ${script}
                    RESULT_VARIABLE result ERROR_VARIABLE error)
    file(READ "${WORK}/variant.l" variant)
    if(NOT result EQUAL 0)
        message(SEND_ERROR "${name}: make-variant failed: ${error}")
    elseif(NOT variant STREQUAL expected)
        message(SEND_ERROR "${name}: the rules reformatted are\n${variant}\nwhere they should be\n${expected}")
    else()
        message(STATUS "ok: ${name}")
    endif()
endfunction()

set(rules [[%{
static int  n = 0;
%}
 /* A byte: any
    but a space. */
byte      [^\x20]
%%
<A>\n      { if (++n > 5) BEGIN(B); }
<B>\r\n    { yyless(1); emit("\n"); }
<B>{byte}   { /* copied */ ECHO; }
<B>\x20    { /* dropped */ }
%%
int  main() { yylex(); }
]])
reformatted("respace" respace "${rules}" [[%{
static int  n = 0;
%}
 /* A byte: any
    but a space. */
byte [^\x20]
%%
<A>\n { if (++n > 5) BEGIN(B); }
<B>\r\n { yyless(1); emit("\n"); }
<B>{byte} { /* copied */ ECHO; }
<B>\x20 { /* dropped */ }
%%
int  main() { yylex(); }
]])
reformatted("split" split "${rules}" [[%{
static int  n = 0;
%}
 /* A byte: any
    but a space. */
byte      [^\x20]
%%
<A>\n      {
        if (++n > 5)
            BEGIN(B);
    }
<B>\r\n    {
        yyless(1);
        emit("\n");
    }
<B>{byte}   {
        /* copied */ ECHO;
    }
<B>\x20    {
        /* dropped */ }
%%
int  main() { yylex(); }
]])
reformatted("comments" comments "${rules}" [[%{
static int  n = 0;
%}
 /* A byte: any but a space. */
byte      [^\x20]
%%
<A>\n      { /* reformatted */ if (++n > 5) BEGIN(B); }
<B>\r\n    { /* reformatted */ yyless(1); emit("\n"); }
<B>{byte}   { /* reformatted */ /* copied */ ECHO; }
<B>\x20    { /* reformatted */ }
%%
int  main() { yylex(); }
]])
