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

// Where the plain literal that opens at I ends: after its closing quote, or
// at the end of its line.
size_t literal_end(const std::string &text, size_t i)
{
    const char quote = text[i];
    size_t j = i + 1;
    while (j < text.size() && text[j] != quote && text[j] != '\n')
        j += text[j] == '\\' ? 2 : 1;
    if (j >= text.size())
        return text.size();
    return text[j] == quote ? j + 1 : j;
}

// Where the comment that opens at I ends.
size_t comment_end(const std::string &text, size_t i)
{
    if (text[i + 1] == '*') {
        size_t end = text.find("*/", i + 2);
        return end == std::string::npos ? text.size() : end + 2;
    }
    // A // comment goes on over a line its last backslash joins to the next.
    size_t end = i;
    do {
        end = text.find('\n', end + 1);
    } while (end != std::string::npos && text[end - 1] == '\\');
    return end == std::string::npos ? text.size() : end;
}

} // namespace

Tokens lex(const std::string &text)
{
    Tokens out;
    size_t line = 0;
    bool fresh = true; // no token yet on this line
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            fresh = true;
            ++i;
            continue;
        }
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++line;
            i += 2;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        const size_t start = i;
        if (text.compare(i, 2, "/*") == 0 || text.compare(i, 2, "//") == 0) {
            i = comment_end(text, i);
            line += static_cast<size_t>(std::count(text.begin() + static_cast<long>(start),
                                                   text.begin() + static_cast<long>(i), '\n'));
            continue;
        }
        Token t;
        t.line = line;
        t.line_start = fresh;
        fresh = false;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (i < text.size() && word_char(text[i]))
                ++i;
            const std::string word = text.substr(start, i - start);
            t.kind = Token::word;
            if (i < text.size() && (text[i] == '"' || text[i] == '\'') && literal_prefix(word)) {
                t.kind = Token::literal;
                if (word.back() == 'R' && text[i] == '"') {
                    size_t open = text.find('(', i);
                    std::string delimiter = open == std::string::npos ? "" : text.substr(i + 1, open - i - 1);
                    size_t close = open == std::string::npos ? open : text.find(")" + delimiter + "\"", open);
                    i = close == std::string::npos ? text.size() : close + delimiter.size() + 2;
                } else {
                    i = literal_end(text, i);
                }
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
        } else if (text.compare(i, 2, "?\?") == 0 && i + 2 < text.size() &&
                   std::strchr("=/'()!<>-", text[i + 2]) != nullptr) {
            i += 3;
        } else {
            ++i;
        }
        t.text = text.substr(start, i - start);
        line += static_cast<size_t>(std::count(t.text.begin(), t.text.end(), '\n'));
        out.push_back(std::move(t));
    }
    return out;
}

std::string first_line_directive(const std::string &text)
{
    std::string line;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n') {
            line += text[i];
            continue;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A backslash (or its trigraph, ??/) at the end joins the next line.
        if (!line.empty() && line.back() == '\\') {
            line.pop_back();
            continue;
        }
        if (line.size() >= 3 && line.compare(line.size() - 3, 3, "?\?/") == 0) {
            line.resize(line.size() - 3);
            continue;
        }
        const Tokens tokens = lex(line);
        if (tokens.size() >= 2 && begins_directive(tokens[0]) &&
            (tokens[1].text == "line" || tokens[1].kind == Token::number))
            return line;
        line.clear();
    }
    return "";
}

std::string first_macro_stack_line(const std::string &text)
{
    for (const char *name : {"push_macro", "pop_macro"}) {
        size_t at = text.find(name);
        if (at != std::string::npos) {
            size_t from = text.rfind('\n', at);
            from = from == std::string::npos ? 0 : from + 1;
            return text.substr(from, text.find('\n', at) - from);
        }
    }
    return "";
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
    return token.line_start && (token.text == "#" || token.text == "%:" || token.text == "?\?=");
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
