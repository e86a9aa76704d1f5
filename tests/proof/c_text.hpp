// C++ text as the proof reads it: one lexer for every piece of code it
// looks at (the generated scanner's actions, the rules file's code, the
// compiler's view), and one parser of the integer expressions that actions
// and block sizes are made of.
#pragma once

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace proof {

// The check cannot answer: the reason says what it does not model.
struct Undecided : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Token {
    enum Kind { word, number, literal, punctuator } kind = punctuator;
    std::string text;
    size_t line = 0;         // the line of the text it starts on, from 0
    bool line_start = false; // the first token of its line
};
using Tokens = std::vector<Token>;

// TEXT as tokens, comments dropped: words (identifiers and keywords),
// numbers (preprocessing numbers: 10u is one), string and character
// literals with their prefix (a raw string literal, whatever it spans, is
// one token), and punctuators, one character each but for the digraph
// "%:" and the trigraphs ("??=" and the like), which can begin a
// directive.  A backslash that ends a line joins it to the next.  A
// literal that its line does not close ends with the line; a comment that
// the text does not close, with the text.
Tokens lex(const std::string &text);

// The first line of TEXT (code the preprocessor reads) that is a line
// directive, in any spelling ("#line 5", "# 5", "%:line", with comments
// or a backslash's line join between its pieces), or "" when none is.
// Each line is read by itself, whatever a comment or a literal on a line
// before it opened: a line of a comment that reads as a line directive is
// taken for one.
std::string first_line_directive(const std::string &text);

// The first line of TEXT that names push_macro or pop_macro (a #pragma, or
// a _Pragma in a macro), or "": the compiler's view shows no definition
// that a pop_macro restores.
std::string first_macro_stack_line(const std::string &text);

// Tokens FROM to TO (the end, by default) as one text: a space between two
// words or numbers, none elsewhere.  Two texts that differ only in their
// blanks and comments give the same.
std::string joined(const Tokens &tokens, size_t from = 0, size_t to = static_cast<size_t>(-1));

// A "#", "%:" or "??=" that begins a line: a preprocessing directive.
bool begins_directive(const Token &token);

// A raw string literal (R"x(...)x", with any prefix).
bool raw_literal(const Token &token);

// The bytes of tokens FROM to TO: a run of plain string literals when
// QUOTE is '"', one plain character literal when it is '\''; false for
// anything else.
bool literal_bytes(const Tokens &tokens, size_t from, size_t to, char quote, std::string &bytes);

// An integer expression: decimal numbers, the terms its reader names (an
// action's yyleng, say), + - * / and parentheses.
struct Expr {
    char op = 'n'; // 'n' number, '+', '-', '*', '/', 'u' negation, else a term's own letter
    long value = 0;
    std::shared_ptr<Expr> left, right;
};
using ExprPtr = std::shared_ptr<Expr>;

// A term an expression may hold: the tokens it is written with (as lexed
// from TEXT), and the letter that stands for it.
struct Term {
    std::string text;
    char op;
};

// Tokens FROM to TO as an expression, or null when they are not one.  No
// cast (a cast to an unsigned type wraps where the model's arithmetic
// would not), no number with a suffix, a leading 0 (octal in C) or more
// than nine digits.
ExprPtr parse_expression(const Tokens &tokens, size_t from, size_t to, const std::vector<Term> &terms = {});

// The value of E, computed as C computes in int: TERM(op) gives the value
// of a term; a division by zero or a value past int's range throws
// Undecided, which names it.  (A template: the search evaluates actions'
// expressions at every step.)
template <class TermValue>
long evaluate(const Expr &e, const TermValue &term)
{
    long v;
    switch (e.op) {
    case 'n': return e.value;
    case 'u': v = -evaluate(*e.left, term); break;
    case '+': case '-': case '*': case '/': {
        long a = evaluate(*e.left, term), b = evaluate(*e.right, term);
        if (e.op == '/' && b == 0)
            throw Undecided("a division by zero");
        v = e.op == '+' ? a + b : e.op == '-' ? a - b : e.op == '*' ? a * b : a / b;
        break;
    }
    default: return term(e.op);
    }
    // C computes in int: a value past its range is undefined there, and
    // the model's long would tell another story.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw Undecided("a value past int's range");
    return v;
}

} // namespace proof
