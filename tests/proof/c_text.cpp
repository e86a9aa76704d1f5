#include "c_text.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace proof {

namespace {

// A character of an identifier or a pp-number: GCC and clang take $ and
// the bytes of a UTF-8 character there too.  (A $ is taken to begin no
// identifier: the vocabulary writes its placeholders so, $E, and a quote
// after it opens a literal either way.)
bool word_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool word_start_char(char c)
{
    return word_char(c) && c != '$' && !std::isdigit(static_cast<unsigned char>(c));
}

bool literal_prefix(const std::string &word)
{
    static const std::set<std::string> prefixes = {"u8", "u", "U", "L", "R", "u8R", "uR", "UR", "LR"};
    return prefixes.count(word) != 0;
}

// A line end at I: LF, CR LF, or a lone CR, which GCC and clang take for a
// line end too; its length, or 0.
size_t line_end_length(const std::string &text, size_t i)
{
    if (i >= text.size())
        return 0;
    if (text[i] == '\n')
        return 1;
    if (text[i] != '\r')
        return 0;
    return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
}

// A line splice at I: a backslash, the blanks GCC and clang allow before
// the line end (each warns, and joins), the line end; its length, or 0.
size_t splice_length(const std::string &text, size_t i)
{
    if (text[i] != '\\')
        return 0;
    size_t j = i + 1;
    while (j < text.size() && std::strchr(" \t\f\v", text[j]) != nullptr && text[j] != '\0')
        ++j;
    const size_t end = line_end_length(text, j);
    return end != 0 ? j + end - i : 0;
}

// Where the plain literal that opens at I ends: after its closing quote, or
// at the end of its line.
size_t literal_end(const std::string &text, size_t i)
{
    const char quote = text[i];
    size_t j = i + 1;
    while (j < text.size() && text[j] != quote && text[j] != '\n')
        j += text[j] == '\\' && j + 1 < text.size() && text[j + 1] != '\n' ? 2 : 1;
    if (j >= text.size())
        return text.size();
    return text[j] == quote ? j + 1 : j;
}

// Where the raw string literal whose quote is at I ends (after its closing
// quote; the end of TEXT when it does not close).
size_t raw_literal_end(const std::string &text, size_t i)
{
    size_t open = text.find('(', i);
    if (open == std::string::npos)
        return text.size();
    size_t close = text.find(")" + text.substr(i + 1, open - i - 1) + "\"", open);
    return close == std::string::npos ? text.size() : close + open - i + 1;
}

// The length of the universal character name at I (\u and four hex
// digits, \U and eight), which may stand in an identifier or a pp-number,
// or 0.
size_t ucn_length(const std::string &text, size_t i)
{
    if (text[i] != '\\' || i + 1 >= text.size() || (text[i + 1] != 'u' && text[i + 1] != 'U'))
        return 0;
    const size_t digits = text[i + 1] == 'u' ? 4 : 8;
    for (size_t j = i + 2; j < i + 2 + digits; ++j)
        if (j >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[j])))
            return 0;
    return 2 + digits;
}

// Where the identifier that starts at I ends.
size_t identifier_end(const std::string &text, size_t i)
{
    while (i < text.size() && (word_char(text[i]) || ucn_length(text, i) != 0))
        i += word_char(text[i]) ? 1 : ucn_length(text, i);
    return i;
}

// A pp-number at I (a digit, or a . and a digit), or not.
bool number_at(const std::string &text, size_t i)
{
    auto digit = [&](size_t j) { return j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])); };
    return digit(i) || (text[i] == '.' && digit(i + 1));
}

// Where the pp-number that starts at I ends: the only token a ' (a digit
// separator, 1'000) or a sign (1e+5) continues.
size_t number_end(const std::string &text, size_t i)
{
    ++i;
    while (i < text.size()) {
        if (size_t n = ucn_length(text, i))
            i += n;
        else if (word_char(text[i]) || text[i] == '.' ||
                 (text[i] == '\'' && i + 1 < text.size() && (word_char(text[i + 1]) || ucn_length(text, i + 1))) ||
                 ((text[i] == '+' || text[i] == '-') && std::strchr("eEpP", text[i - 1]) != nullptr))
            ++i;
        else
            break;
    }
    return i;
}

// Where the literal whose quote is at I, after the word PREFIX (empty: none),
// ends; 0 when the quote opens none (a word that is no literal's prefix).
size_t prefixed_literal_end(const std::string &text, size_t i, const std::string &prefix)
{
    if (!prefix.empty() && !literal_prefix(prefix))
        return 0;
    if (text[i] == '"' && !prefix.empty() && prefix.back() == 'R')
        return raw_literal_end(text, i);
    return literal_end(text, i);
}

} // namespace

bool has_line_splice(const std::string &text)
{
    for (size_t i = text.find('\\'); i != std::string::npos; i = text.find('\\', i + 1))
        if (splice_length(text, i) != 0)
            return true;
    return false;
}

Translated translate(const std::string &text)
{
    // Phases 1 and 2: each line end one LF (a lone CR is one too), the
    // splices out, each byte kept with the line it was on and its place in
    // TEXT.
    std::string spliced;
    std::vector<size_t> spliced_line, spliced_at;
    spliced.reserve(text.size());
    spliced_line.reserve(text.size());
    spliced_at.reserve(text.size());
    size_t line = 0;
    for (size_t i = 0; i < text.size();) {
        if (size_t n = splice_length(text, i)) {
            i += n;
            ++line;
            continue;
        }
        spliced_line.push_back(line);
        spliced_at.push_back(i);
        if (size_t n = line_end_length(text, i)) {
            spliced += '\n';
            i += n;
            ++line;
            continue;
        }
        spliced += text[i++];
    }
    spliced_at.push_back(text.size());
    // Phase 3: each comment one space; literals and pp-numbers whole, so
    // that what opens a comment within one does not, and a quote opens a
    // literal unless a pp-number holds it.
    Translated out;
    out.text.reserve(spliced.size());
    out.line.reserve(spliced.size());
    auto copy = [&](size_t from, size_t to) {
        out.text.append(spliced, from, to - from);
        out.line.insert(out.line.end(), spliced_line.begin() + static_cast<long>(from),
                        spliced_line.begin() + static_cast<long>(to));
    };
    for (size_t i = 0; i < spliced.size();) {
        const char c = spliced[i];
        size_t end = i + 1;
        if (spliced.compare(i, 2, "/*") == 0 || spliced.compare(i, 2, "//") == 0) {
            end = spliced[i + 1] == '*' ? spliced.find("*/", i + 2) : spliced.find('\n', i + 2);
            end = end == std::string::npos ? spliced.size() : spliced[i + 1] == '*' ? end + 2 : end;
            out.text += ' ';
            out.line.push_back(spliced_line[i]);
            out.comments.emplace_back(spliced_at[i], spliced_at[end]);
            i = end;
            continue;
        }
        if (number_at(spliced, i)) {
            end = number_end(spliced, i);
        } else if (word_start_char(c)) {
            end = identifier_end(spliced, i);
            if (end < spliced.size() && (spliced[end] == '"' || spliced[end] == '\''))
                if (size_t literal = prefixed_literal_end(spliced, end, spliced.substr(i, end - i)))
                    end = literal;
        } else if (c == '"' || c == '\'') {
            end = prefixed_literal_end(spliced, i, "");
        }
        copy(i, end);
        i = end;
    }
    return out;
}

Tokens lex(const std::string &source)
{
    // Most texts (a line of the view, a macro's body) hold neither a splice
    // nor a comment, and read as they stand.
    const bool plain = source.find_first_of("\\/\r") == std::string::npos;
    const Translated translated = plain ? Translated{} : translate(source);
    const std::string &text = plain ? source : translated.text;
    Tokens out;
    bool fresh = true; // no token yet on this line
    size_t line = 0;   // of I, in a plain text
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            fresh = true;
            ++line;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        const size_t start = i;
        Token t;
        t.line = plain ? line : translated.line[start];
        t.line_start = fresh;
        fresh = false;
        if (number_at(text, i)) {
            t.kind = Token::number;
            i = number_end(text, i);
        } else if (word_start_char(c)) {
            i = identifier_end(text, i);
            t.kind = Token::word;
            if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
                if (size_t literal = prefixed_literal_end(text, i, text.substr(start, i - start))) {
                    t.kind = Token::literal;
                    i = literal;
                }
            }
        } else if (c == '"' || c == '\'') {
            t.kind = Token::literal;
            i = literal_end(text, i);
        } else if (text.compare(i, 2, "%:") == 0) {
            i += 2;
        } else {
            ++i;
        }
        t.text = text.substr(start, i - start);
        line += static_cast<size_t>(std::count(t.text.begin(), t.text.end(), '\n'));
        out.push_back(std::move(t));
    }
    return out;
}

std::vector<Tokens> directives(const std::string &text)
{
    std::vector<Tokens> out;
    bool in_directive = false;
    for (Token &t : lex(text)) {
        if (t.line_start)
            in_directive = begins_directive(t);
        if (!in_directive)
            continue;
        if (t.line_start)
            out.emplace_back();
        out.back().push_back(std::move(t));
    }
    return out;
}

Finding hidden_from_view(const std::string &text)
{
    auto at = [](const Token &t) { return " (line " + std::to_string(t.line + 1) + ")"; };
    // A directive as it reads: a space between two tokens that are not
    // punctuators, none elsewhere.
    auto shown = [](const Tokens &d) {
        std::string out;
        for (size_t i = 0; i < d.size(); ++i)
            out += (i > 0 && d[i].kind != Token::punctuator && d[i - 1].kind != Token::punctuator ? " " : "") +
                   d[i].text;
        return out;
    };
    // Phase 1: the compiler reads a trigraph only with -trigraphs or a
    // -std before C++17, flags the proof does not see.  Under them ??/ is a
    // backslash, which can splice a line (a comment's too) or escape a
    // quote, and so is refused anywhere; the others make a character that
    // changes no comment, and are refused only outside comments.
    const std::vector<std::pair<size_t, size_t>> comments = translate(text).comments;
    auto in_comment = [&](size_t i) {
        return std::any_of(comments.begin(), comments.end(),
                           [&](const auto &c) { return c.first <= i && i < c.second; });
    };
    for (size_t i = text.find("?\?"); i != std::string::npos; i = text.find("?\?", i + 1))
        if (i + 2 < text.size() && std::strchr("=/'()!<>-", text[i + 2]) != nullptr && text[i + 2] != '\0' &&
            (text[i + 2] == '/' || !in_comment(i)))
            return {"a trigraph, " + text.substr(i, 3) + " (line " +
                        std::to_string(std::count(text.begin(), text.begin() + static_cast<long>(i), '\n') + 1) + ")",
                    "the compiler reads it as another character only with flags the proof does not see "
                    "(-trigraphs, or a standard before C++17), and the proof reads it as it stands"};
    for (const Tokens &d : directives(text)) {
        if (d.size() >= 2 && (d[1].text == "line" || d[1].kind == Token::number))
            return {"a line directive, " + shown(d) + at(d[0]),
                    "the proof takes where each line comes from from the line markers of flex and the "
                    "preprocessor alone"};
        if (d.size() >= 2 && d[1].text == "pragma") {
            if (d.size() >= 3 && (d[2].text == "push_macro" || d[2].text == "pop_macro"))
                return {"a pragma that saves or restores a macro, " + shown(d) + at(d[0]),
                        "the compiler's view shows no definition that a pop_macro restores"};
            // Those that change no macro, no name and no code.
            static const std::pair<const char *, const char *> harmless[] = {
                {"once", ""}, {"GCC", "diagnostic"}, {"clang", "diagnostic"}, {"GCC", "visibility"}, {"message", ""}};
            if (std::none_of(std::begin(harmless), std::end(harmless), [&](const auto &known) {
                    return d.size() >= 3 && d[2].text == known.first &&
                           (*known.second == '\0' || (d.size() >= 4 && d[3].text == known.second));
                }))
                return {"a pragma the proof does not know to be harmless, " + shown(d) + at(d[0]),
                        "the compiler's view shows a pragma, not what it does (the proof knows "
                        "#pragma once, GCC and clang diagnostic, GCC visibility and message)"};
        }
    }
    for (const Token &t : lex(text)) {
        if (raw_literal(t))
            return {"a raw string literal" + at(t),
                    "the compiler reads its bytes as they stand, line splices too, where the proof joins them"};
        if (t.text == "_Pragma" || t.text == "__pragma")
            return {"the pragma operator " + t.text + at(t),
                    "the compiler's view does not show every pragma it makes (push_macro, pop_macro), "
                    "and the proof does not read its argument"};
    }
    return {};
}

std::string joined(const Tokens &tokens, size_t from, size_t to)
{
    std::string out;
    for (size_t i = from; i < std::min(to, tokens.size()); ++i) {
        const std::string &text = tokens[i].text;
        if (!out.empty() && word_char(out.back()) && word_char(text.front()))
            out += ' ';
        out += text;
    }
    return out;
}

bool begins_directive(const Token &token)
{
    return token.line_start && (token.text == "#" || token.text == "%:");
}

bool raw_literal(const Token &token)
{
    if (token.kind != Token::literal)
        return false;
    size_t quote = token.text.find('"');
    return quote != std::string::npos && quote > 0 && token.text[quote - 1] == 'R';
}

bool literal_bytes(const Tokens &tokens, size_t from, size_t to, char quote, std::string &bytes)
{
    bytes.clear();
    if (from >= to || (quote == '\'' && to != from + 1))
        return false;
    for (size_t k = from; k < to; ++k) {
        const std::string &text = tokens[k].text;
        if (tokens[k].kind != Token::literal || text.size() < 2 || text.front() != quote || text.back() != quote)
            return false;
        size_t i = 1;
        const size_t end = text.size() - 1;
        while (i < end) {
            char c = text[i++];
            if (c != '\\') {
                bytes += c;
                continue;
            }
            if (i >= end)
                return false;
            char e = text[i++];
            static const std::string plain = "nrtfvab\\'\"?", means = "\n\r\t\f\v\a\b\\'\"?";
            size_t simple = plain.find(e);
            if (simple != std::string::npos) {
                bytes += means[simple];
            } else if (e == 'x') {
                int value = 0, digits = 0;
                while (i < end && std::isxdigit(static_cast<unsigned char>(text[i]))) {
                    value = value * 16 + std::stoi(std::string(1, text[i++]), nullptr, 16);
                    if (++digits > 2)
                        return false;
                }
                if (digits == 0)
                    return false;
                bytes += static_cast<char>(value);
            } else if (e >= '0' && e <= '7') {
                int value = e - '0', digits = 1;
                while (digits < 3 && i < end && text[i] >= '0' && text[i] <= '7') {
                    value = value * 8 + (text[i++] - '0');
                    ++digits;
                }
                if (value > 255)
                    return false;
                bytes += static_cast<char>(value);
            } else {
                return false;
            }
        }
    }
    return quote == '"' || bytes.size() == 1;
}

namespace {

// A small recursive descent: sum, product, unary minus, primary.
class Parser {
public:
    Parser(const Tokens &tokens, size_t from, size_t to, const std::vector<Term> &terms)
        : tokens_(tokens), at_(from), end_(to)
    {
        for (const Term &term : terms)
            terms_.emplace_back(lex(term.text), term.op);
    }

    ExprPtr parse()
    {
        ExprPtr e = sum();
        return e && at_ == end_ ? e : nullptr;
    }

private:
    bool is(const char *text) const { return at_ < end_ && tokens_[at_].text == text; }
    static ExprPtr node(char op, ExprPtr left, ExprPtr right)
    {
        auto e = std::make_shared<Expr>();
        e->op = op;
        e->left = std::move(left);
        e->right = std::move(right);
        return e;
    }
    ExprPtr sum()
    {
        ExprPtr e = product();
        while (e && (is("+") || is("-"))) {
            char op = tokens_[at_++].text[0];
            ExprPtr right = product();
            e = right ? node(op, e, right) : nullptr;
        }
        return e;
    }
    ExprPtr product()
    {
        ExprPtr e = unary();
        while (e && (is("*") || is("/"))) {
            char op = tokens_[at_++].text[0];
            ExprPtr right = unary();
            e = right ? node(op, e, right) : nullptr;
        }
        return e;
    }
    ExprPtr unary()
    {
        if (is("-")) {
            ++at_;
            ExprPtr e = unary();
            return e ? node('u', e, nullptr) : nullptr;
        }
        return primary();
    }
    ExprPtr primary()
    {
        for (const auto &[term, op] : terms_) {
            bool fits = at_ + term.size() <= end_;
            for (size_t i = 0; fits && i < term.size(); ++i)
                fits = tokens_[at_ + i].text == term[i].text;
            if (fits) {
                at_ += term.size();
                return node(op, nullptr, nullptr);
            }
        }
        if (is("(")) {
            ++at_;
            ExprPtr e = sum();
            if (!e || !is(")"))
                return nullptr;
            ++at_;
            return e;
        }
        if (at_ >= end_ || tokens_[at_].kind != Token::number)
            return nullptr;
        const std::string &n = tokens_[at_].text;
        if (n.size() > 9 || (n[0] == '0' && n.size() > 1) ||
            !std::all_of(n.begin(), n.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return nullptr;
        ++at_;
        auto e = node('n', nullptr, nullptr);
        e->value = std::stol(n);
        return e;
    }

    const Tokens &tokens_;
    size_t at_, end_;
    std::vector<std::pair<Tokens, char>> terms_;
};

} // namespace

ExprPtr parse_expression(const Tokens &tokens, size_t from, size_t to, const std::vector<Term> &terms)
{
    return Parser(tokens, from, std::min(to, tokens.size()), terms).parse();
}

} // namespace proof
