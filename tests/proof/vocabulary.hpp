// The one place where the proof lists what it knows of the rules file's
// code by name: the statements an action may be made of and what each is,
// the terms of their expressions, the program's helpers, its ECHO, its
// end-of-input action and its header counter.  The reader of the actions
// (scanner_tables.cpp) matches statements against this table, and the
// reader of the compiler's view (compiler_view.cpp) checks the macros and
// the user code against it.  A rules file that renames a helper needs its
// new name added here (vocabulary.cpp), beside the one the proof's own
// rules file keeps; one that gives a helper another meaning, or adds one,
// needs its model in equivalence.cpp's Interpreter too.
#pragma once

#include <string>
#include <vector>

#include "c_text.hpp"

namespace proof {

// A statement of an action, as the proof models it.
struct Statement {
    enum Kind {
        yyless,    // yyless(a)
        set_bol,   // yy_set_bol(a)
        begin,     // BEGIN(condition)
        echo,      // ECHO: a copy of yytext
        literal,   // the bytes
        slice,     // a copy of b bytes of the match from offset a
        text_line, // a copy of b - 1 bytes from offset a, then LF
        line_ends, // a LF bytes
        counter,   // the header counter: the count up by one, past number BEGIN(condition)
        jam,       // flex's default rule under nodefault: "flex scanner jammed"
    } kind;
    ExprPtr a, b;
    std::string bytes;
    long number = 0;
    int condition = 0;
    std::string text; // the statement as the source writes it, normalized
};

namespace vocabulary {

// Where this table is, for the messages of a reader that meets a name or
// a form it does not hold.
extern const char *const home;

// How a scanner writes: through the program's output block (its ECHO is
// the block's, as block_echo below gives it), or through stdio (flex's own
// ECHO).  Mixing the two would change the order of the bytes.
enum class Writes { block, stdio, either };

// A statement form.  Its pattern is C++ text whose placeholders stand for
// one run of tokens each: $E an integer expression (of the terms below),
// $P yytext or yytext + $E (a place in the match), $S string literals, $Q
// string literals without a %, $K one character literal, $C a start
// condition, $N the header counter's threshold (a decimal number below
// 1000).
struct Form {
    std::string pattern;
    Statement::Kind kind;
    Writes writes;
};
const std::vector<Form> &statements();

// The terms an expression of an action may hold.
const std::vector<Term> &terms();

// The end-of-input actions of a scanner that writes so, each spelling the
// proof knows.
std::vector<std::string> end_of_input(Writes writes);

// ECHO as the program defines it, each spelling the proof knows.
const std::vector<std::string> &block_echo();

// Whether NAME is the header counter's; its one declaration (of the first
// name the vocabulary gives it, by default).
bool is_counter(const std::string &name);
std::string counter_declaration(const std::string &name = "");

// A run of tokens a placeholder stands for.
struct Placeholder {
    char letter;
    size_t from, to;
};

// Matches TOKENS FROM to TO against the pattern of FORM: on a match, the
// runs its placeholders stand for, in order.  (A placeholder's run holds
// its parentheses balanced.)
bool match(const Form &form, const Tokens &tokens, size_t from, size_t to, std::vector<Placeholder> &runs);

} // namespace vocabulary

} // namespace proof
