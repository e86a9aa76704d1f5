#include "c_text.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace proof {

namespace {

bool word_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool literal_prefix(const std::string &word)
{
    static const std::set<std::string> prefixes = {"u8", "u", "U", "L", "R", "u8R", "uR", "UR", "LR"};
    return prefixes.count(word) != 0;
}

// A line splice at I: a backslash, the blanks GCC and clang allow before
// the line end (each warns, and joins), the line end; its length, or 0.
size_t splice_length(const std::string &text, size_t i)
{
    if (text[i] != '\\')
        return 0;
    size_t j = i + 1;
    while (j < text.size() && std::strchr(" \t\f\v\r", text[j]) != nullptr && text[j] != '\0')
        ++j;
    return j < text.size() && text[j] == '\n' ? j + 1 - i : 0;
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

// The word (identifier or number) that ends at I, from where it starts.
size_t word_start(const std::string &text, size_t i)
{
    while (i > 0 && (word_char(text[i - 1]) || text[i - 1] == '.'))
        --i;
    return i;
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
    // Phase 2: the splices out, each byte kept with the line it was on.
    std::string spliced;
    std::vector<size_t> spliced_line;
    spliced.reserve(text.size());
    spliced_line.reserve(text.size());
    size_t line = 0;
    for (size_t i = 0; i < text.size();) {
        if (size_t n = splice_length(text, i)) {
            i += n;
            ++line;
            continue;
        }
        spliced += text[i];
        spliced_line.push_back(line);
        if (text[i++] == '\n')
            ++line;
    }
    // Phase 3: each comment one space; literals whole, so that what opens
    // a comment within one does not.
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
            i = end;
            continue;
        }
        if (c == '"' || c == '\'') {
            const size_t word = word_start(spliced, i);
            const std::string prefix = spliced.substr(word, i - word);
            if (c == '\'' && word < i && !literal_prefix(prefix))
                end = i + 1; // a digit separator (1'000), or a quote after a word
            else if (c == '"' && !prefix.empty() && prefix.back() == 'R' && literal_prefix(prefix))
                end = raw_literal_end(spliced, i);
            else
                end = literal_end(spliced, i);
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
    const bool plain = source.find_first_of("\\/") == std::string::npos;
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
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (i < text.size() && word_char(text[i]))
                ++i;
            const std::string word = text.substr(start, i - start);
            t.kind = Token::word;
            if (i < text.size() && (text[i] == '"' || text[i] == '\'') && literal_prefix(word)) {
                t.kind = Token::literal;
                i = word.back() == 'R' && text[i] == '"' ? raw_literal_end(text, i) : literal_end(text, i);
            }
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            t.kind = Token::number;
            ++i;
            while (i < text.size() &&
                   (word_char(text[i]) || text[i] == '.' ||
                    (text[i] == '\'' && i + 1 < text.size() && word_char(text[i + 1])) ||
                    ((text[i] == '+' || text[i] == '-') && std::strchr("eEpP", text[i - 1]) != nullptr)))
                ++i;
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
    // -std before C++17, flags the proof does not see.
    for (size_t i = text.find("?\?"); i != std::string::npos; i = text.find("?\?", i + 1))
        if (i + 2 < text.size() && std::strchr("=/'()!<>-", text[i + 2]) != nullptr && text[i + 2] != '\0')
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
    for (const Token &t : lex(text))
        if (t.text == "_Pragma" || t.text == "__pragma")
            return {"the pragma operator " + t.text + at(t),
                    "the compiler's view does not show every pragma it makes (push_macro, pop_macro), "
                    "and the proof does not read its argument"};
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
