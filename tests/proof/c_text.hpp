// C++ text as the proof reads it: one lexer for every piece of code it
// looks at (the generated scanner's actions, the rules file's code, the
// compiler's view), and one parser of the integer expressions that actions
// and block sizes are made of.
#pragma once

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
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

// TEXT as the compiler reads it after its first translation phases, on
// which every reader of C text here works: each line end one LF (CR LF,
// and a lone CR, which GCC and clang take for a line end too), each line
// splice (a backslash, any blanks, which GCC and clang allow with a
// warning, and the line end) removed, each comment one space, string and
// character literals whole; a quote opens a literal unless it stands in a
// pp-number (1'000), the one token a digit separator is part of; $, a
// universal character name and the bytes of a UTF-8 character continue an
// identifier or a pp-number, as GCC and clang take them.  Two things it
// reads otherwise than the compiler, and the readers refuse where they
// could matter: trigraphs stay as they are, as C++17 reads them
// (hidden_from_view below), and a splice within a raw string literal is
// joined, where the compiler undoes it (hidden_from_view, and the readers
// of the actions and of the view refuse raw strings too).  LINE gives, for each byte of the
// result, the line of TEXT it comes from (from 0); COMMENTS, the places in
// TEXT of each comment, from its first byte to one past its last.
struct Translated {
    std::string text;
    std::vector<size_t> line;
    std::vector<std::pair<size_t, size_t>> comments;
};
Translated translate(const std::string &text);

// Whether TEXT holds a line splice, as translate takes one.
bool has_line_splice(const std::string &text);

// TEXT, translated, as tokens: words (identifiers and keywords), numbers
// (preprocessing numbers: 10u is one), string and character literals with
// their prefix (a raw string literal, whatever it spans, is one token),
// and punctuators, one character each but for the digraph "%:", which can
// begin a directive.  A literal that its line does not close ends with the
// line; a comment that the text does not close, with the text.
Tokens lex(const std::string &text);

// The preprocessing directives of TEXT, translated: the tokens of each
// line whose first is a "#" or "%:", however a comment or a splice spread
// it over the lines of TEXT.
std::vector<Tokens> directives(const std::string &text);

// What a text of the rules file's own (the rules file's C, a header of its
// own) must not hold, since the compiler's view would not show what it
// does: a trigraph outside comments, or ??/ anywhere (a backslash, which
// can splice a comment's line to the next), a line directive, a pragma
// that saves or restores a macro or one not known to be harmless, the
// pragma operator, a raw string literal.  WHAT names
// the first it holds, with its line, and WHY says why it is refused; WHAT
// is empty when the text holds none.
struct Finding {
    std::string what, why;
};
Finding hidden_from_view(const std::string &text);

// Tokens FROM to TO (the end, by default) as one text: a space between two
// words or numbers, none elsewhere.  Two texts that differ only in their
// blanks and comments give the same.
std::string joined(const Tokens &tokens, size_t from = 0, size_t to = static_cast<size_t>(-1));

// A "#" or "%:" that begins a line: a preprocessing directive.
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
