// The compiler's view of a generated scanner: the text the compiler
// compiles, as its preprocessor writes it with every macro definition in
// place (-E -dD, made by the build with the compile options, definitions
// and include folders of the program built from that scanner).  The proof
// reads flex's tables and the actions from the generated source; from this
// view it learns what the preprocessor makes of them, whatever the spelling
// of a directive ("%:", a comment before the "#"), whichever branch of an
// #if is taken, and whatever a header defines.  Where each line comes
// from, its line markers say: the preprocessor's and flex's alone, since
// the C that flex copies from the rules file (scanner_tables.cpp) and each
// header of its own that the view shows included (read here) hold none.
// From it the proof learns
//   - the macros in effect where yylex is compiled: each that flex's
//     driver or the actions use must be flex's own, or one of the
//     program's own (ECHO, the input hook YY_INPUT, the block sizes
//     YY_BUF_SIZE and YY_READ_BUF_SIZE), or a system header's of a name
//     flex does not use for its own;
//   - that the input hook YY_INPUT, with every macro it can expand to,
//     names none of the scanner's state but yyin;
//   - that no macro is defined or undefined within yylex or flex's code
//     after it but by flex itself;
//   - that the rules file's code outside the actions (its definitions,
//     main) leaves the scanner's state to the scanner: it names none of
//     flex's variables or functions but yyin and one call of yylex, and the
//     header counter only in its declaration.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace proof {

struct View {
    bool flex_echo = true; // ECHO, where yylex is compiled, is flex's own (stdio)
    std::string echo;      // ECHO's definition as the compiler has it, normalized
    long buffer_size = 0;  // YY_BUF_SIZE
    long read_size = 0;    // YY_READ_BUF_SIZE
};

// Reads the view at VIEW_PATH of the scanner whose source is SOURCE_PATH
// (named in refusals) and whose own #line directives name it GENERATED;
// its lines TOP.first to TOP.second - 1, so numbered, are the rules file's
// %top block, which flex writes among its own.  FLEX_NAMES: the macros
// flex's own text in the source defines or tests; ACTION_NAMES: the
// identifiers of the actions; RULES_NAMES: those of all the rules file's
// code.  Refuses (Undecided) what it cannot vouch
// for.
View read_view(const std::string &source_path, const std::string &view_path, const std::string &generated,
               std::pair<long, long> top, const std::set<std::string> &flex_names,
               const std::set<std::string> &action_names, const std::set<std::string> &rules_names);

} // namespace proof
