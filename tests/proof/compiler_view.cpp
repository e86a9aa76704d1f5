/*
 * Turns preprocessed text into two flat lists, tokens and macro directives, and judges the scanner
 * by them. read_view stamps the entries of both lists with an origin and a line index in the view,
 * so a directive can be placed before, inside or after yylex. Its passes build on one another: the
 * span of flex's code, the macros in effect at its start, their values, then the names used
 * outside the span. A doubt throws Undecided, so a returned View has passed all the checks.
 * identifiers and directive_in read source text instead, and share just the two small word helpers
 * with read_view.
 */
#include "compiler_view.hpp"

#include <cctype>
#include <climits>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <stdexcept>

#include "scanner_tables.hpp"

namespace proof {

namespace {

bool word_char(char c)
{
    // The cast matters: isalnum is undefined for a negative char, which a byte above 127 is where
    // char is signed.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Separates a word that belongs to the literal after it from a name. It knows nothing of the
// context, so callers must first see that a quote touches the word: in L"x" the L is part of the
// literal, in L + 1 it is an identifier.
bool literal_prefix(const std::string &word)
{
    static const std::set<std::string> prefixes = {"u8", "u", "U", "L", "R", "u8R", "uR", "UR", "LR"};
    return prefixes.count(word) != 0;
}

// Where a line of the view comes from.  flex: the generated scanner's own
// lines; rules: the rules file's code (and any header of the project's that
// it includes); system: a system header; build: the compiler's built-in
// and command-line macros.
enum class Origin { flex, rules, system, build };

// A position as the linemarkers number it, which is what refusals show. It is not the line's index
// in the view; that is kept apart as "at".
struct Place {
    std::string file;
    long line = 0;
    Origin origin = Origin::flex;

    std::string show() const { return file + ":" + std::to_string(line); }
};

struct Token {
    std::string text;
    bool identifier = false;
    Place where;
    size_t at = 0; // the line of the view
};

// Splits LINE into tokens: identifiers, numbers, literals (one token each)
// and single punctuation characters.  A raw string literal that does not
// end on its line is refused: a line of it could look like a directive.
void tokenize(const std::string &line, const Place &where, size_t at, std::vector<Token> &out,
              const std::string &label)
{
    size_t i = 0;
    // Gives the index just past the closing quote. A backslash skips two characters, so an escaped
    // quote does not end the literal. That skip, or a missing quote, can carry j to the end or
    // past it, hence the min: for the three characters "ab with no closing quote, j stops at 3 and
    // the result is 3, not 4.
    auto literal_end = [&](size_t from, char quote) {
        size_t j = from + 1;
        while (j < line.size() && line[j] != quote)
            j += line[j] == '\\' ? 2 : 1;
        return std::min(j + 1, line.size());
    };
    while (i < line.size()) {
        char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        Token t;
        t.where = where;
        t.at = at;
        size_t start = i;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (i < line.size() && word_char(line[i]))
                ++i;
            std::string word = line.substr(start, i - start);
            if (i < line.size() && (line[i] == '"' || line[i] == '\'') && literal_prefix(word)) {
                // Backslashes mean nothing in a raw literal, so literal_end would not do here. The
                // text between the quote and the "(" is the delimiter, and the end is the first
                // ")" followed by that delimiter and a quote. In R"x(a"b)x" the inner quote is
                // passed over, and the 2 added below counts the ")" and the final quote. With no
                // "(" on the line, close is npos too and the same refusal follows.
                if (word.back() == 'R' && line[i] == '"') {
                    size_t open = line.find('(', i);
                    std::string delimiter = open == std::string::npos ? "" : line.substr(i + 1, open - i - 1);
                    size_t close = open == std::string::npos ? open : line.find(")" + delimiter + "\"", open);
                    if (close == std::string::npos)
                        throw Undecided(label + ": a raw string literal over several lines at " + where.show());
                    i = close + delimiter.size() + 2;
                } else {
                    i = literal_end(i, line[i]);
                }
            } else {
                t.identifier = true;
            }
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[i + 1])))) {
            // A sign belongs to the number right after an exponent letter: 1e+5 is one token, 1+5
            // is three. The first character is a digit or a point, so line[i - 1] is read only
            // once i has moved past it.
            while (i < line.size() && (word_char(line[i]) || line[i] == '.' || line[i] == '\'' ||
                                       ((line[i] == '+' || line[i] == '-') &&
                                        std::string("eEpP").find(line[i - 1]) != std::string::npos)))
                ++i;
        } else if (c == '"' || c == '\'') {
            i = literal_end(i, c);
        } else {
            // An operator such as == becomes two tokens; code that compares token sequences relies
            // on this. Like the other branches it moves i on by at least one, so the loop ends and
            // no token is empty, which joined needs for front and back.
            ++i;
        }
        t.text = line.substr(start, i - start);
        out.push_back(std::move(t));
    }
}

struct Directive {
    bool define = true; // else #undef
    std::string name;
    std::string params; // "(a,b)" for a function-like macro
    std::string body;
    std::vector<Token> body_tokens;
    Place where;
    size_t at = 0;

    std::string show() const
    {
        return define ? "#define " + name + params + (body.empty() ? "" : " " + body) : "#undef " + name;
    }
};

// The tokens joined as the rules reader normalizes a text: a space between
// two words, none elsewhere.
std::string joined(const std::vector<Token> &tokens)
{
    std::string out;
    for (const Token &t : tokens) {
        // With the space, "return x" stays two words; without it the text would read "returnx".
        // Spacing around punctuation vanishes, so texts that differ only there compare equal.
        if (!out.empty() && word_char(out.back()) && word_char(t.text.front()))
            out += ' ';
        out += t.text;
    }
    return out;
}

// A block size: an integer constant made of decimal numbers, + - * / and
// parentheses; false for anything else.
class Constant {
public:
    // Recursive descent: sum calls product, product calls unary, and unary returns to sum for a
    // parenthesis. The tokens are held by reference and must outlive the object. The position is
    // not reset, so one object evaluates once.
    explicit Constant(const std::vector<Token> &t) : t_(t) {}
    bool value(long &v)
    {
        // Tokens left over make the whole text invalid: in "8192 x" the sum stops after 8192 with
        // i_ at 1 of 2. An empty body fails in unary.
        return sum(v) && i_ == t_.size();
    }

private:
    bool is(const char *s) const { return i_ < t_.size() && t_[i_].text == s; }
    bool sum(long &v)
    {
        if (!product(v))
            return false;
        // Works from the left, so 10 - 2 - 3 is (10 - 2) - 3 = 5. The running total must fit int
        // after each step, even if a later term would bring it back into range.
        while (is("+") || is("-")) {
            bool plus = t_[i_++].text == "+";
            long r;
            if (!product(r))
                return false;
            v = plus ? v + r : v - r;
            if (v < INT_MIN || v > INT_MAX)
                return false;
        }
        return true;
    }
    bool product(long &v)
    {
        if (!unary(v))
            return false;
        while (is("*") || is("/")) {
            bool times = t_[i_++].text == "*";
            long r;
            // The zero test comes before the division below. Division truncates and runs from the
            // left with the products: 16384 * 3 / 2 is 49152 / 2 = 24576.
            if (!unary(r) || (!times && r == 0))
                return false;
            v = times ? v * r : v / r;
            if (v < INT_MIN || v > INT_MAX)
                return false;
        }
        return true;
    }
    bool unary(long &v)
    {
        if (is("-")) {
            ++i_;
            if (!unary(v))
                return false;
            v = -v;
            return true;
        }
        if (is("(")) {
            ++i_;
            if (!sum(v) || !is(")"))
                return false;
            ++i_;
            return true;
        }
        if (i_ >= t_.size())
            return false;
        const std::string &n = t_[i_].text;
        // Nine digits, at most 999999999, fit an int and cannot make stol throw. A leading zero is
        // refused because C++ reads 010 as octal 8 where stol would give 10; a lone 0 passes. Hex
        // digits and suffixes fail the digit loop below. A ten-digit size such as 1073741824 has
        // to be written as a product, for example 1024 * 1024 * 1024.
        if (n.empty() || n.size() > 9 || (n[0] == '0' && n.size() > 1))
            return false;
        for (char c : n)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
        v = std::stol(n);
        ++i_;
        return true;
    }
    const std::vector<Token> &t_;
    size_t i_ = 0;
};

// The largest block either size may be: flex keeps the buffer's size in an
// int, allocates two bytes more and doubles it when a match outgrows it.
constexpr long largest_block = 1L << 30;

// The scanner's own names, which the rules file's code outside the actions
// must leave to the scanner: flex's variables and functions begin with yy
// (or YY).  yyin is the listing to read, and yylex the scan.
bool scanner_name(const std::string &name)
{
    // A name shorter than two characters just compares unequal; position 0 is valid even for an
    // empty string.
    return name.compare(0, 2, "yy") == 0 || name.compare(0, 2, "YY") == 0;
}

// The macros the rules file's code may define, and what each must be.
const std::set<std::string> program_macros = {"ECHO", "YY_INPUT", "YY_BUF_SIZE", "YY_READ_BUF_SIZE",
                                              // flex's own, written among the rules file's code
                                              // for %option noinput and nounput:
                                              "YY_NO_INPUT", "YY_NO_UNPUT",
                                              // the Windows headers' option, for the Windows build:
                                              "WIN32_LEAN_AND_MEAN"};

} // namespace

// Returns the names in the order met, with duplicates kept. Comments must be gone already: the
// words in one would be returned as identifiers.
std::vector<std::string> identifiers(const std::string &code)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < code.size()) {
        char c = code[i];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = i;
            while (i < code.size() && word_char(code[i]))
                ++i;
            std::string word = code.substr(start, i - start);
            // Drops the prefix of a literal, so L"x" does not yield the name L. i now stands on
            // the quote, which the next turn handles.
            if (i < code.size() && (code[i] == '"' || code[i] == '\'') && literal_prefix(word))
                continue; // the literal is skipped next
            out.push_back(word);
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // Takes the letters along with the digits; otherwise 0xFF would leave xFF behind as an
            // identifier, and 10L an L.
            while (i < code.size() && (word_char(code[i]) || code[i] == '.'))
                ++i;
        } else if (c == '"' || c == '\'') {
            size_t j = i + 1;
            while (j < code.size() && code[j] != c)
                j += code[j] == '\\' ? 2 : 1;
            i = j + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// Reads the text as written, before any preprocessing, so unlike tokenize it must step over
// comments itself. One pass from the left decides what a "#" is: whatever lies in a comment or a
// literal has been jumped over before it could be tested.
std::string directive_in(const std::string &code)
{
    static const std::regex flex_line("#line [0-9]+ \"[^\"\n]*\"");
    size_t i = 0;
    while (i < code.size()) {
        // Tested just at a line start, and the whole line must match, so an indented or longer
        // #line is reported like other directives. The jump lands on the next line's start, which
        // lets several such lines follow one another.
        if (i == 0 || code[i - 1] == '\n') {
            size_t end = code.find('\n', i);
            std::string line = code.substr(i, end == std::string::npos ? std::string::npos : end - i);
            if (std::regex_match(line, flex_line)) {
                i = end == std::string::npos ? code.size() : end + 1;
                continue;
            }
        }
        char c = code[i];
        if (code.compare(i, 2, "//") == 0) {
            size_t end = code.find('\n', i);
            // Stops on the newline rather than after it; the newline then passes as an ordinary
            // character and the line-start test above sees the next line.
            i = end == std::string::npos ? code.size() : end;
        } else if (code.compare(i, 2, "/*") == 0) {
            size_t end = code.find("*/", i + 2);
            i = end == std::string::npos ? code.size() : end + 2;
        } else if (c == '"' || c == '\'') {
            // The prefix letters have already gone by as ordinary characters, so they are found by
            // walking back from the quote. For u8R"( the walk gives u8R, which is a prefix, and
            // the literal is refused; FOOR"x" ends in R too but is no prefix, and is skipped as a
            // plain string.
            size_t start = i;
            while (start > 0 && word_char(code[start - 1]))
                --start;
            if (code.compare(start, i - start, "R") == 0 || (i > start && code[i - 1] == 'R' && c == '"' &&
                                                             literal_prefix(code.substr(start, i - start))))
                return "a raw string literal";
            // A newline ends the skip as well, so a quote with no partner on its line does not
            // swallow a directive on the next one.
            size_t j = i + 1;
            while (j < code.size() && code[j] != c && code[j] != '\n')
                j += code[j] == '\\' ? 2 : 1;
            i = j + 1;
        } else if (c == '#' || code.compare(i, 2, "%:") == 0 || code.compare(i, 3, "?\?=") == 0) {
            size_t end = code.find('\n', i);
            return code.substr(i, end == std::string::npos ? std::string::npos : end - i);
        } else if (code.compare(i, 2, "?\?") == 0 && i + 2 < code.size() &&
                   std::string("/'()!<>-").find(code[i + 2]) != std::string::npos) {
            return "a trigraph, " + code.substr(i, 3);
        } else {
            ++i;
        }
    }
    return "";
}

// A view that cannot be opened is a runtime_error, not an Undecided, so the caller can tell a
// failed setup from a scanner the proof does not cover.
View read_view(const std::string &source_path, const std::string &view_path, const std::string &generated,
               std::pair<long, long> top, const std::set<std::string> &flex_names,
               const std::set<std::string> &action_names)
{
    auto refuse = [&](const std::string &why) -> void { throw Undecided(source_path + ": " + why); };
    std::ifstream file(view_path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read the compiler's view " + view_path);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    // The lines: linemarkers say where the next line comes from.
    static const std::regex marker("# ([0-9]+) \"((?:[^\"\\\\]|\\\\.)*)\"((?: [0-9]+)*)");
    // Parameters count only when the "(" touches the name: "#define F(x) y" gives params "(x)" and
    // body "y", while "#define F (x)" gives no params and the body "(x)".
    static const std::regex define("#define ([A-Za-z_][A-Za-z0-9_]*)(\\([^)]*\\))? ?(.*)");
    static const std::regex undef("#undef ([A-Za-z_][A-Za-z0-9_]*) *");
    std::map<std::string, Origin> origin_of;
    std::string main_file;
    Place here;
    std::vector<Directive> directives;
    std::vector<Token> tokens;
    size_t at = 0;
    for (size_t i = 0; i < text.size(); ++at) {
        size_t end = text.find('\n', i);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(i, end - i);
        i = end + 1;
        std::smatch m;
        // flex writes the %top block among its own lines, numbered as its.
        bool in_top = here.origin == Origin::flex && here.file == generated && here.line >= top.first &&
                      here.line < top.second;
        Place where = here;
        if (in_top)
            where.origin = Origin::rules;
        if (line.empty() || line[0] != '#') {
            tokenize(line, where, at, tokens, source_path);
            ++here.line;
        } else if (std::regex_match(line, m, marker)) {
            std::string name = m[2], flags = m[3];
            // The first linemarker names the file being compiled, so its lines and those under the
            // name GENERATED both count as flex's.
            if (main_file.empty())
                main_file = name;
            auto known = origin_of.find(name);
            // A file's origin is fixed by the first marker that names it and reused when the view
            // returns to it. Names are tested before flags, and a file that fits no case, such as
            // a project header, falls to the rules file and its stricter checks. The padding
            // spaces make " 3 " match a whole flag, the preprocessor's mark for a system header.
            if (known == origin_of.end()) {
                Origin o = Origin::rules;
                if (name == main_file || name == generated)
                    o = Origin::flex;
                else if (name[0] == '<')
                    o = Origin::build;
                else if ((" " + flags + " ").find(" 3 ") != std::string::npos)
                    o = Origin::system;
                known = origin_of.emplace(name, o).first;
            }
            here.file = name;
            // The marker gives the number of the line after it, so this branch does not increment;
            // the other branches add one for their own line.
            here.line = std::stol(m[1]);
            here.origin = known->second;
        } else if (std::regex_match(line, m, define) || std::regex_match(line, m, undef)) {
            Directive d;
            d.define = line.compare(0, 8, "#define ") == 0;
            d.name = m[1];
            if (d.define) {
                d.params = m[2];
                d.body = m[3];
                tokenize(d.body, where, at, d.body_tokens, source_path);
            }
            d.where = where;
            d.at = at;
            directives.push_back(std::move(d));
            ++here.line;
        } else if (line.compare(0, 8, "#pragma ") == 0) {
            // push_macro and pop_macro change a macro without a #define
            // or #undef that the view would show.
            if (line.find("push_macro") != std::string::npos || line.find("pop_macro") != std::string::npos)
                refuse(where.show() + " saves or restores a macro: " + line);
            ++here.line;
        } else {
            // Unknown lines stop the check instead of being skipped, as one might change a macro
            // unnoticed.
            refuse("a line of the compiler's view the check does not read, at " + here.show() + ": " + line);
        }
    }

    // yylex, as flex's YY_DECL declares it, to the end of flex's own code;
    // the rules file's last piece, after it, is its user code (main).
    size_t start = 0, last_flex = 0;
    bool found = false;
    for (size_t t = 0; t + 4 < tokens.size(); ++t) {
        const Token &k = tokens[t];
        // The fifth token separates the definition from a prototype, which has ";" where this asks
        // for "{". The first match wins, and start is the view line holding the name yylex.
        if (!found && k.where.origin == Origin::flex && k.text == "yylex" && tokens[t + 1].text == "(" &&
            tokens[t + 2].text == "void" && tokens[t + 3].text == ")" && tokens[t + 4].text == "{") {
            start = k.at;
            found = true;
        }
    }
    if (!found)
        refuse("the compiler's view holds no definition of yylex as flex's YY_DECL gives it");
    // Tokens lie in view order, so the last assignment is the greatest line. Directives are a
    // separate list and may reach further, hence the max below.
    for (const Token &k : tokens)
        if (k.where.origin == Origin::flex)
            last_flex = k.at;
    for (const Directive &d : directives)
        if (d.where.origin == Origin::flex)
            last_flex = std::max(last_flex, d.at);

    // Every macro the rules file's code defines or undefines, and where.
    std::map<std::string, int> defined;
    // The first test covers all origins but flex, system headers included, and both ends of the
    // span count. With a span of 900 to 2000, a #define at 1200 is refused whoever wrote it; one
    // at 2100 goes on to the tests below, which concern the rules file alone.
    for (const Directive &d : directives) {
        if (d.where.origin != Origin::flex && d.at >= start && d.at <= last_flex)
            refuse(d.where.show() + (d.define ? " defines " : " undefines ") + d.name +
                   " within yylex or flex's code after it: " + d.show());
        if (d.where.origin != Origin::rules)
            continue;
        if (!d.define)
            refuse(d.where.show() + " undefines " + d.name + ", which the check does not model");
        if (!program_macros.count(d.name))
            refuse(d.where.show() + " defines " + d.name + ", which the check does not model: " + d.show());
        if (++defined[d.name] > 1)
            refuse(d.where.show() + " defines " + d.name + " a second time: " + d.show());
    }

    // The macros in effect where yylex is compiled.
    std::map<std::string, const Directive *> in_effect;
    // Replays the directives up to yylex: a later #define replaces an earlier one and an #undef
    // removes it, so the map ends with what the compiler holds at that point. It stores pointers
    // into directives, which must not grow or be reordered from here on.
    for (const Directive &d : directives) {
        if (d.at >= start)
            break;
        if (d.define)
            in_effect[d.name] = &d;
        else
            in_effect.erase(d.name);
    }
    for (const auto &[name, d] : in_effect) {
        Origin o = d->where.origin;
        if (o == Origin::flex || o == Origin::rules)
            continue; // flex's own, or one the rules file may define (above)
        // What remains comes from system headers or the compiler's own definitions. Such a macro
        // is harmful in two ways: it can stand in for one flex's code relies on, or silently
        // rewrite a name in an action, whose text is read unexpanded.
        if (flex_names.count(name))
            refuse("where yylex is compiled, " + name + " is the definition of " + d->where.show() +
                   ", not flex's nor the rules file's: " + d->show());
        if (action_names.count(name))
            refuse(name + ", which the actions use, is a macro where yylex is compiled: " + d->where.show() +
                   " " + d->show());
    }

    View view;
    auto at_yylex = [&](const std::string &name) -> const Directive * {
        auto it = in_effect.find(name);
        return it == in_effect.end() ? nullptr : it->second;
    };
    if (const Directive *echo = at_yylex("ECHO")) {
        view.flex_echo = echo->where.origin == Origin::flex;
        view.echo = joined(echo->body_tokens);
        // echo is the unexpanded text of the definition, so a name in it that is itself a macro
        // would mean something other than it says. Flex's own macros are let through.
        for (const Token &t : echo->body_tokens)
            if (t.identifier && at_yylex(t.text) && at_yylex(t.text)->where.origin != Origin::flex)
                refuse("ECHO's " + t.text + " is a macro where yylex is compiled: " + at_yylex(t.text)->show());
    } else {
        refuse("ECHO is not defined where yylex is compiled");
    }
    for (auto [name, size] : {std::pair<const char *, long *>{"YY_BUF_SIZE", &view.buffer_size},
                              std::pair<const char *, long *>{"YY_READ_BUF_SIZE", &view.read_size}}) {
        const Directive *d = at_yylex(name);
        if (!d)
            refuse(std::string(name) + " is not defined where yylex is compiled");
        // Takes the macro's body as written; a name in it is not looked up, so a size defined
        // through another macro is refused.
        if (!Constant(d->body_tokens).value(*size))
            refuse(std::string(name) + " is " + d->body + " (" + d->where.show() +
                   "), a block size the check cannot evaluate");
        if (*size < 1 || *size > largest_block)
            refuse(std::string(name) + " is " + std::to_string(*size) + " (" + d->where.show() +
                   "), outside the block sizes the proof holds: 1 to " + std::to_string(largest_block));
    }
    // The hook needs its own test because its expansion lands in flex's code, which the token pass
    // below skips. A definition by flex is exempt, since it uses the scanner's names by right.
    if (const Directive *input = at_yylex("YY_INPUT"))
        if (input->where.origin != Origin::flex)
            for (const Token &t : input->body_tokens)
                if (t.identifier && ((scanner_name(t.text) && t.text != "yyin" && t.text != "YY_FATAL_ERROR") ||
                                     t.text == "line_count"))
                    refuse("the input hook YY_INPUT (" + input->where.show() + ") uses the scanner's " + t.text +
                           ", which the check does not model there");

    // The rules file's code outside yylex: its definitions before it, its
    // user code (main) after flex's.  What it may name of the scanner's, as
    // the compiler sees it (BEGIN is (yy_start) = ..., yyless works on
    // yy_c_buf_p): yyin, one call of yylex, and the header counter in its
    // declaration.
    int calls = 0, counters = 0;
    // Skips the span from yylex to flex's last line, where the rules file's tokens are its
    // actions.
    for (size_t t = 0; t < tokens.size(); ++t) {
        const Token &k = tokens[t];
        if (k.where.origin != Origin::rules || (k.at >= start && k.at <= last_flex) || !k.identifier)
            continue;
        if (k.text == "yylex") {
            if (t + 2 >= tokens.size() || tokens[t + 1].text != "(" || tokens[t + 2].text != ")")
                refuse(k.where.show() + ": the rules file's code names yylex otherwise than to call it");
            ++calls;
        } else if (k.text == "line_count") {
            static const char *declaration[] = {"static", "int", "line_count", "=", "0", ";"};
            // line_count is the third of the six tokens, so the window runs from t - 2 (static) to
            // t + 3 (the semicolon) and both ends must exist before it is compared. Another
            // mention, such as "line_count = 0;" in main, does not fit and is refused.
            bool fits = t >= 2 && t + 3 < tokens.size();
            for (int j = 0; fits && j < 6; ++j)
                fits = tokens[t - 2 + static_cast<size_t>(j)].text == declaration[j];
            if (!fits)
                refuse(k.where.show() + ": the header counter is used outside its rule, or declared otherwise "
                                        "than as 'static int line_count = 0;'");
            ++counters;
        } else if (scanner_name(k.text) && k.text != "yyin") {
            refuse(k.where.show() + ": the rules file's code outside the actions uses the scanner's " + k.text +
                   " (as the compiler sees it, macros expanded), which the check does not model");
        }
    }
    // Zero is refused like two: without a call nothing would be scanned, and a second scan would
    // start from a state the model does not follow.
    if (calls != 1)
        refuse("the rules file's code calls yylex " + std::to_string(calls) + " times, where the check "
               "models one scan");
    if (counters != 1)
        refuse("the header counter is not declared once as 'static int line_count = 0;'");
    return view;
}

} // namespace proof
