// What the tests take from the scanner's rules file rather than copy: the
// longest text one match can take, and the size of an input block.  So a
// test follows the file when a bound or a block size is tuned.
//
// longest_match reads every rule's pattern, with the named definitions it
// uses, as flex reads them, and adds up the most bytes each part can take:
// a repeat {m,n} takes n times its operand, a choice its longest branch, a
// byte class, an escape or any other character one byte, an anchor none.
// A pattern with no bound (*, +, {m,}) or with a trailing context is an
// error: every match of the rules file is bounded.
//
// What is read follows the file's meaning, not its layout: any blanks
// between a pattern and its action, comments anywhere and over any lines,
// actions over many lines, definitions in any order.  The readers' test
// (common/rules-readers-agree) holds them to copies of a small rules file
// reformatted in those ways (fixtures/).
#pragma once

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace rules {

inline std::string read(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read the rules file " + path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

namespace detail {

inline std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The longest text a pattern can match.
class Pattern {
public:
    Pattern(const std::string &text, const std::map<std::string, std::string> &definitions)
        : text_(text), definitions_(definitions)
    {
    }

    long longest()
    {
        long length = choice();
        if (at_ != text_.size())
            fail("an unexpected \"" + text_.substr(at_, 1) + "\"");
        return length;
    }

private:
    long choice()
    {
        long length = sequence();
        while (more() && peek() == '|') {
            ++at_;
            length = std::max(length, sequence());
        }
        return length;
    }

    long sequence()
    {
        long length = 0;
        while (more() && peek() != '|' && peek() != ')')
            length += repeated();
        return length;
    }

    long repeated()
    {
        long length = single();
        while (more()) {
            char c = peek();
            if (c == '?') {
                ++at_;
            } else if (c == '*' || c == '+') {
                fail("an unbounded repeat");
            } else if (c == '{' && at_ + 1 < text_.size() &&
                       std::isdigit(static_cast<unsigned char>(text_[at_ + 1]))) {
                size_t end = text_.find('}', at_);
                if (end == std::string::npos)
                    fail("an unclosed repeat count");
                std::string counts = text_.substr(at_ + 1, end - at_ - 1);
                at_ = end + 1;
                size_t comma = counts.find(',');
                if (comma != std::string::npos && comma + 1 == counts.size())
                    fail("an unbounded repeat");
                length *= std::stol(comma == std::string::npos ? counts : counts.substr(comma + 1));
            } else {
                break;
            }
        }
        return length;
    }

    long single()
    {
        char c = text_[at_++];
        switch (c) {
        case '(': {
            long length = choice();
            if (!more() || text_[at_++] != ')')
                fail("an unclosed group");
            return length;
        }
        case '[':
            if (more() && peek() == '^')
                ++at_;
            if (more() && peek() == ']')
                ++at_;
            while (more() && peek() != ']')
                at_ += peek() == '\\' ? 2 : 1;
            if (!more())
                fail("an unclosed byte class");
            ++at_;
            return 1;
        case '\\':
            if (!more())
                fail("a lone backslash");
            if (peek() == 'x') {
                ++at_;
                for (int i = 0; i < 2 && more() && std::isxdigit(static_cast<unsigned char>(peek())); ++i)
                    ++at_;
            } else if (peek() >= '0' && peek() <= '7') {
                for (int i = 0; i < 3 && more() && peek() >= '0' && peek() <= '7'; ++i)
                    ++at_;
            } else {
                ++at_;
            }
            return 1;
        case '"': {
            long length = 0;
            while (more() && peek() != '"') {
                at_ += peek() == '\\' ? 2 : 1;
                ++length;
            }
            if (!more())
                fail("an unclosed string");
            ++at_;
            return length;
        }
        case '{': {
            size_t end = text_.find('}', at_);
            if (end == std::string::npos)
                fail("an unclosed name");
            std::string name = text_.substr(at_, end - at_);
            at_ = end + 1;
            auto found = definitions_.find(name);
            if (found == definitions_.end())
                fail("the undefined name {" + name + "}");
            return Pattern(found->second, definitions_).longest();
        }
        case '^':
        case '$':
            return 0;
        case '/':
            fail("a trailing context");
        default:
            return 1;
        }
    }

    bool more() const { return at_ < text_.size(); }
    char peek() const { return text_[at_]; }

    [[noreturn]] void fail(const std::string &what) const
    {
        throw std::runtime_error("the pattern " + text_ + " holds " + what);
    }

    std::string text_;
    const std::map<std::string, std::string> &definitions_;
    size_t at_ = 0;
};

// Where a rule's pattern ends in LINE (the first blank outside a byte
// class, a string or a start condition list), and where it starts, past
// its start conditions.
inline std::pair<size_t, size_t> pattern_span(const std::string &line)
{
    size_t at = 0;
    if (line[0] == '<' && line.compare(0, 7, "<<EOF>>") != 0)
        at = line.find('>') + 1;
    size_t start = at;
    bool in_class = false, in_string = false;
    for (; at < line.size(); ++at) {
        char c = line[at];
        if (c == '\\') {
            ++at;
        } else if (in_class) {
            in_class = c != ']';
        } else if (in_string) {
            in_string = c != '"';
        } else if (c == '[') {
            in_class = true;
            if (at + 1 < line.size() && line[at + 1] == '^')
                ++at;
            if (at + 1 < line.size() && line[at + 1] == ']')
                ++at;
        } else if (c == '"') {
            in_string = true;
        } else if (c == ' ' || c == '\t') {
            break;
        }
    }
    return {start, std::min(at, line.size())};
}

inline long line_number(const std::string &text, size_t at)
{
    return 1 + std::count(text.begin(), text.begin() + static_cast<long>(std::min(at, text.size())), '\n');
}

// The position just past the line end after AT (or the end of TEXT).
inline size_t next_line(const std::string &text, size_t at)
{
    size_t end = text.find('\n', at);
    return end == std::string::npos ? text.size() : end + 1;
}

// The position just past the C comment that opens at AT.
inline size_t past_comment(const std::string &text, size_t at)
{
    size_t end = text.find("*/", at + 2);
    if (end == std::string::npos)
        throw std::runtime_error("the comment at line " + std::to_string(line_number(text, at)) +
                                 " is never closed");
    return end + 2;
}

// The position just past the brace that closes the one at AT, as flex
// finds the end of an action: strings, characters and C comments are
// passed over, so a brace in them does not count.
inline size_t past_braces(const std::string &text, size_t at)
{
    long depth = 0;
    for (size_t i = at; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c && text[i] != '\n'; ++i)
                i += text[i] == '\\';
        } else if (text.compare(i, 2, "/*") == 0) {
            i = past_comment(text, i) - 1;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i + 1;
        }
    }
    throw std::runtime_error("the braces opened at line " + std::to_string(line_number(text, at)) +
                             " are never closed");
}

// The position just past the line of code that starts at AT, or past a
// comment that it opens and that goes on over the lines after it.
inline size_t past_code_line(const std::string &text, size_t at)
{
    for (;;) {
        size_t comment = text.find("/*", at), end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (comment == std::string::npos || comment > end)
            return std::min(end + 1, text.size());
        at = past_comment(text, comment);
    }
}

// A rule's pattern and the line it starts on.
struct Rule {
    std::string pattern;
    long line;
};

// The rules of RULES with the named definitions of its first section, read
// as flex reads them: its blocks of code (%top{...}, %{...%}, indented
// lines), its comments, however they run over lines, and each rule's
// action, however many lines it takes, are passed over.
inline std::vector<Rule> read_rules(const std::string &rules,
                                    std::map<std::string, std::string> &definitions)
{
    std::vector<Rule> found;
    int section = 1;
    const std::regex definition(R"(([A-Za-z_][A-Za-z0-9_-]*)[ \t]+([^ \t].*[^ \t]|[^ \t]))");
    for (size_t at = 0; at < rules.size();) {
        size_t end = next_line(rules, at);
        std::string line = rules.substr(at, end - at);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.compare(0, 2, "%%") == 0) {
            if (++section == 3)
                break;
            at = end;
        } else if (line.compare(0, 2, "%{") == 0) {
            size_t close = rules.find("\n%}", at);
            if (close == std::string::npos)
                throw std::runtime_error("the %{ at line " + std::to_string(line_number(rules, at)) +
                                         " is never closed by a %} line");
            at = next_line(rules, close + 1);
        } else if (section == 1 && line.compare(0, 5, "%top{") == 0) {
            at = next_line(rules, past_braces(rules, at + 4) - 1);
        } else if (line.empty() || line[0] == ' ' || line[0] == '\t' || line.compare(0, 2, "/*") == 0) {
            at = past_code_line(rules, at);
        } else if (line[0] == '%') {
            at = end;
        } else if (section == 1) {
            std::smatch m;
            if (std::regex_match(line, m, definition))
                definitions[m[1]] = m[2];
            at = end;
        } else {
            auto [start, stop] = pattern_span(line);
            if (line.compare(start, stop - start, "<<EOF>>") != 0)
                found.push_back({line.substr(start, stop - start), line_number(rules, at)});
            size_t action = line.find_first_not_of(" \t", stop);
            if (action != std::string::npos && line[action] == '{')
                at = next_line(rules, past_braces(rules, at + action) - 1);
            else if (action != std::string::npos && line.compare(action, 2, "%{") == 0)
                at = next_line(rules, rules.find("%}", at + action));
            else
                at = end;
        }
    }
    return found;
}

// Bytes made visible: a space is "·", TAB CR LF are {TAB} {CR} {LF}.
inline std::string visible(const std::string &text)
{
    std::string shown;
    for (char c : text)
        shown += c == ' ' ? "\u00B7" : c == '\t' ? "{TAB}" : c == '\r' ? "{CR}" : c == '\n' ? "{LF}"
                                                                                         : std::string(1, c);
    return shown;
}

} // namespace detail

// The most bytes one match of each rule in RULES (the file's text) can
// take, rule by rule in the file's order.
inline std::vector<long> rule_lengths(const std::string &rules)
{
    std::map<std::string, std::string> definitions;
    std::vector<detail::Rule> found = detail::read_rules(rules, definitions);
    if (found.empty())
        throw std::runtime_error("the rules file holds no rules");
    std::vector<long> lengths;
    for (const detail::Rule &rule : found) {
        try {
            lengths.push_back(detail::Pattern(rule.pattern, definitions).longest());
        } catch (const std::exception &e) {
            throw std::runtime_error("line " + std::to_string(rule.line) + ": " + e.what());
        }
    }
    return lengths;
}

// The most bytes one match of the rules in RULES can take.
inline long longest_match(const std::string &rules)
{
    std::vector<long> lengths = rule_lengths(rules);
    return *std::max_element(lengths.begin(), lengths.end());
}

// The number the macro NAME is defined as before the rules (in the %top
// block or the %{ %} one): a number or a product of numbers, such as
// (64 * 1024), on a line "#define NAME VALUE" with any blanks, a comment
// or a continued line.  It must be defined once.
inline long defined_number(const std::string &rules, const std::string &name)
{
    // The first section alone, its comments of either kind blanked (a
    // "//" in a string literal is no comment) and its continued lines joined.
    std::string text = rules.substr(0, rules.find("\n%%"));
    for (size_t at = 0; at < text.size(); ++at) {
        char c = text[at];
        if (c == '"' || c == '\'') {
            for (++at; at < text.size() && text[at] != c && text[at] != '\n'; ++at)
                at += text[at] == '\\';
            continue;
        }
        size_t end;
        if (text.compare(at, 2, "/*") == 0)
            end = detail::past_comment(text, at);
        else if (text.compare(at, 2, "//") == 0)
            end = std::min(text.find('\n', at), text.size());
        else
            continue;
        for (size_t i = at; i < end; ++i)
            if (text[i] != '\n')
                text[i] = ' ';
        at = end - 1;
    }
    for (size_t at = text.find("\\\n"); at != std::string::npos; at = text.find("\\\n", at))
        text.replace(at, 2, "  ");
    const std::regex define("(^|\n)[ \t]*#[ \t]*define[ \t]+" + name + "[ \t]+([^\n]*)");
    std::vector<std::string> values;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), define); m != std::sregex_iterator(); ++m)
        values.push_back((*m)[2]);
    if (values.size() != 1) {
        std::string mentions;
        for (const std::string &line : detail::lines_of(rules))
            if (line.find(name) != std::string::npos)
                mentions += "\n    " + detail::visible(line + "\n");
        throw std::runtime_error(
            "the rules file defines " + name + " " + std::to_string(values.size()) +
            " times before its rules, not once: looked for a line " +
            detail::visible("#define " + name + " VALUE\n") +
            " (any blanks, a # apart from define), outside comments; the lines that name it:" +
            (mentions.empty() ? std::string(" none") : mentions));
    }
    std::string value = values[0];
    value.erase(std::remove_if(value.begin(), value.end(),
                               [](char c) { return c == '(' || c == ')' || c == ' ' || c == '\t' || c == '\r'; }),
                value.end());
    long size = 1;
    std::istringstream factors(value);
    for (std::string factor; std::getline(factors, factor, '*');) {
        if (factor.empty() || factor.find_first_not_of("0123456789") != std::string::npos)
            throw std::runtime_error(name + " is not a product of numbers: " + detail::visible(values[0]));
        size *= std::stol(factor);
    }
    return size;
}

// The input block, YY_READ_BUF_SIZE as the rules file defines it.
inline long read_block_size(const std::string &rules)
{
    return defined_number(rules, "YY_READ_BUF_SIZE");
}

} // namespace rules
