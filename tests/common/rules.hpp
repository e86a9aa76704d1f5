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

// A rule's pattern: the line up to the first blank outside a byte class,
// a string or a start condition list, without its start conditions.
inline std::string pattern_of(const std::string &line)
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
    return line.substr(start, at - start);
}

} // namespace detail

// The most bytes one match of the rules in RULES (the file's text) can take.
inline long longest_match(const std::string &rules)
{
    std::map<std::string, std::string> definitions;
    std::vector<std::string> patterns;
    int section = 1;
    std::string code_ends; // the line that ends the block of code we are in
    const std::regex definition(R"(([A-Za-z_][A-Za-z0-9_-]*)[ \t]+([^ \t].*[^ \t]|[^ \t]))");
    for (const std::string &line : detail::lines_of(rules)) {
        if (line.compare(0, 2, "%%") == 0) {
            if (++section == 3)
                break;
            continue;
        }
        if (!code_ends.empty()) {
            if (line == code_ends)
                code_ends.clear();
            continue;
        }
        if (line.compare(0, 2, "%{") == 0 || line.compare(0, 5, "%top{") == 0) {
            code_ends = line[1] == '{' ? "%}" : "}";
            continue;
        }
        if (line.empty() || line[0] == ' ' || line[0] == '\t' || line[0] == '%')
            continue;
        std::smatch m;
        if (section == 1 && std::regex_match(line, m, definition))
            definitions[m[1]] = m[2];
        else if (section == 2 && line.compare(0, 7, "<<EOF>>") != 0)
            patterns.push_back(detail::pattern_of(line));
    }
    if (patterns.empty())
        throw std::runtime_error("the rules file holds no rules");
    long longest = 0;
    for (const std::string &pattern : patterns)
        longest = std::max(longest, detail::Pattern(pattern, definitions).longest());
    return longest;
}

// The input block, YY_READ_BUF_SIZE as the rules file's %top block defines
// it: a number or a product of numbers, such as (64 * 1024).
inline long read_block_size(const std::string &rules)
{
    std::smatch m;
    if (!std::regex_search(rules, m, std::regex(R"(\n#define YY_READ_BUF_SIZE ([^\n]*))")))
        throw std::runtime_error("the rules file does not define YY_READ_BUF_SIZE");
    std::string value = m[1];
    value.erase(std::remove_if(value.begin(), value.end(),
                               [](char c) { return c == '(' || c == ')' || c == ' '; }),
                value.end());
    long size = 1;
    std::istringstream factors(value);
    for (std::string factor; std::getline(factors, factor, '*');) {
        if (factor.empty() || factor.find_first_not_of("0123456789") != std::string::npos)
            throw std::runtime_error("YY_READ_BUF_SIZE is not a product of numbers: " + value);
        size *= std::stol(factor);
    }
    return size;
}

} // namespace rules
