#include "scanner_tables.hpp"

#include "c_text.hpp"
#include "compiled_object.hpp"
#include "compiler_view.hpp"
#include "vocabulary.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <set>

namespace proof {

namespace {

// Throws, so callers need no return after it and the code that follows may rely on the condition
// just tested. The message starts with s.path, which read_scanner therefore sets before its first
// check.
[[noreturn]] void refuse(const Scanner &s, const std::string &why)
{
    throw Undecided(s.path + ": " + why);
}

bool has(const std::string &text, const std::string &piece)
{
    return text.find(piece) != std::string::npos;
}

// The integers of the initializer of the array NAME, in order; empty when
// the source declares no such one-dimensional array.
std::vector<long> array_numbers(const std::string &source, const std::string &name)
{
    // The word boundary keeps a longer identifier that merely ends in NAME from matching, and
    // [^=;]* keeps the match from running out of one declaration into the next. NAME goes into the
    // pattern unescaped, so it must be a plain identifier.
    std::regex declaration("static const [^=;]*\\b" + name + "\\[[0-9]+\\] =\\s*\\{");
    std::smatch m;
    if (!std::regex_search(source, m, declaration))
        return {};
    std::vector<long> numbers;
    size_t i = static_cast<size_t>(m.position(0) + m.length(0));
    // The pattern already took the opening brace, hence depth 1. Inner braces only move the depth,
    // so nested pairs come out flat: {0,5},{1,6} gives 0, 5, 1, 6, and pair k sits at 2k and 2k+1,
    // which the reader of yy_transition depends on.
    int depth = 1;
    while (i < source.size() && depth > 0) {
        char c = source[i];
        if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
        else if (c == '&') { // &yy_transition[N]: the N
            // Jumps over the name, so that digits within it are not taken for a number. The step
            // at the end of the loop then passes the bracket, and the index is read as an ordinary
            // number.
            size_t open = source.find('[', i);
            i = open;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && std::isdigit(static_cast<unsigned char>(source[i + 1])))) {
            // The character at i is a minus sign or the first digit, so the search for the end
            // starts one further on. The loop continues from end without the common increment,
            // which would skip the separator unread.
            size_t end = i + 1;
            while (end < source.size() && std::isdigit(static_cast<unsigned char>(source[end])))
                ++end;
            numbers.push_back(std::stol(source.substr(i, end - i)));
            i = end;
            continue;
        } else if (c == '/' && source[i + 1] == '*') {
            // Digits inside a comment are no table entries, so the whole comment is passed over.
            i = source.find("*/", i) + 2;
            continue;
        }
        ++i;
    }
    return numbers;
}

// PATTERN must have the digits as its first capture group. The first match in SOURCE counts, and a
// missing one is refused, so a caller always gets a number that stands in the text.
long number_after(const Scanner &s, const std::string &source, const std::string &pattern,
                  const std::string &what)
{
    std::smatch m;
    if (!std::regex_search(source, m, std::regex(pattern)))
        refuse(s, "no " + what + " in the generated code");
    return std::stol(m[1]);
}

// The lines of CODE (a piece of the generated scanner) that are flex's own
// #line directives, blanked: what is left is the rules file's code.
std::string without_flex_lines(const std::string &code)
{
    static const std::regex flex_line("(^|\n)#line [0-9]+ \"[^\"\n]*\"(?=\n|$)");
    return std::regex_replace(code, flex_line, "$1");
}

// The first preprocessing directive of a piece of the rules file's code, in
// either spelling: a "#" or "%:" outside comments and literals (there they
// can only begin a directive, or be an error), or a raw string literal
// (refused rather than read); flex's own "#line N "file"" lines aside.
// (The rules file holds no trigraph that could matter: check_line_markers.)
// Empty when there is none.
std::string directive_in(const std::string &code)
{
    const Tokens tokens = lex(without_flex_lines(code));
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (raw_literal(tokens[i]))
            return "a raw string literal";
        if (tokens[i].text == "#" || tokens[i].text == "%:") {
            size_t end = i + 1;
            while (end < tokens.size() && !tokens[end].line_start)
                ++end;
            return joined(tokens, i, end);
        }
    }
    return "";
}

// The statements of tokens FROM to TO of an action, split at the semicolons
// that stand outside parentheses, the braces of a block dropped: each a
// run of tokens.
std::vector<std::pair<size_t, size_t>> statements(const Tokens &tokens, size_t from, size_t to)
{
    std::vector<std::pair<size_t, size_t>> out;
    int depth = 0;
    size_t begin = from;
    for (size_t i = from; i <= to; ++i) {
        const std::string &t = i < to ? tokens[i].text : ";";
        if (t == "(")
            ++depth;
        else if (t == ")")
            --depth;
        else if (depth == 0 && (t == ";" || t == "{" || t == "}")) {
            if (i > begin)
                out.emplace_back(begin, i);
            begin = i + 1;
        }
    }
    return out;
}

// Fills STATEMENT, of the vocabulary's FORM, from the runs its placeholders
// matched: false when one is not what its placeholder stands for, so that
// the next form is tried.  WHERE names the rule, for a refusal.
bool fill(const Scanner &s, const std::string &where, const Tokens &tokens,
          const std::vector<vocabulary::Placeholder> &runs, Statement &statement)
{
    std::vector<ExprPtr> expressions;
    for (const vocabulary::Placeholder &run : runs) {
        const size_t from = run.from, to = run.to;
        switch (run.letter) {
        case 'P': // yytext, or yytext + E
            if (tokens[from].text != "yytext" || (to > from + 1 && tokens[from + 1].text != "+"))
                return false;
            if (to == from + 1) {
                expressions.push_back(std::make_shared<Expr>());
                break;
            }
            expressions.push_back(parse_expression(tokens, from + 2, to, vocabulary::terms()));
            if (!expressions.back())
                return false;
            break;
        case 'E':
            expressions.push_back(parse_expression(tokens, from, to, vocabulary::terms()));
            if (!expressions.back())
                refuse(s, where + ": an expression it does not model: " + joined(tokens, from, to) + " (in " +
                              statement.text + "; the terms it knows are listed in " + vocabulary::home + ")");
            break;
        case 'S':
        case 'Q':
        case 'K':
            if (!literal_bytes(tokens, from, to, run.letter == 'K' ? '\'' : '"', statement.bytes) ||
                (run.letter == 'Q' && statement.bytes.find('%') != std::string::npos))
                return false;
            break;
        case 'C': {
            auto it = s.conditions.find(tokens[from].text);
            if (to != from + 1)
                return false;
            if (it == s.conditions.end())
                refuse(s, where + ": BEGIN of an unknown condition: " + statement.text);
            statement.condition = it->second;
            break;
        }
        case 'N': {
            const std::string &n = tokens[from].text;
            if (to != from + 1 || !std::regex_match(n, std::regex("0|[1-9][0-9]{0,2}")))
                return false;
            statement.number = std::stol(n);
            break;
        }
        default:
            throw std::logic_error("a placeholder the vocabulary does not define: $" + std::string(1, run.letter));
        }
    }
    if (!expressions.empty())
        statement.a = expressions[0];
    if (expressions.size() > 1)
        statement.b = expressions[1];
    return true;
}

// The statement of tokens FROM to TO in rule RULE's action, as the
// vocabulary knows it, in a scanner that WRITES so (FLEX_ECHO: why not
// through the block, for the message).
Statement read_statement(Scanner &s, int rule, const Tokens &tokens, size_t from, size_t to,
                         vocabulary::Writes writes, const std::string &flex_echo)
{
    using vocabulary::Writes;
    const std::string where = "rule " + std::to_string(rule);
    Statement statement{};
    statement.text = joined(tokens, from, to);
    std::vector<vocabulary::Placeholder> runs;
    for (const vocabulary::Form &form : vocabulary::statements()) {
        Statement candidate = statement;
        candidate.kind = form.kind;
        if (!vocabulary::match(form, tokens, from, to, runs) || !fill(s, where, tokens, runs, candidate))
            continue;
        if (form.writes == Writes::block && writes == Writes::stdio)
            refuse(s, where + " writes through the output block (" + statement.text + "), but " + flex_echo);
        if (form.writes == Writes::stdio && writes == Writes::block)
            refuse(s, where + " writes through stdio (" + statement.text + "), but ECHO is the program's, "
                              "which writes through its output block");
        if (candidate.kind == Statement::counter)
            s.count_cap = std::max(s.count_cap, candidate.number + 1);
        return candidate;
    }
    refuse(s, where + "'s action holds a statement the check does not model: " + statement.text +
                  " (the statements it knows are listed in " + vocabulary::home + ")");
}

// The rules section as flex copies it into yylex, from its declaration to
// the end of the switch on yy_act: the code at its start, the actions and
// the comments between the rules, among flex's own code.  There flex
// writes its markers at known places: one naming the rules file before the
// code at the start, one naming the generated file after it, one naming
// the rules file after each YY_RULE_SETUP and before each end-of-input
// action, and one naming the generated file after the last action (the
// last of them all).  A line like one of them anywhere else is the rules
// file's own (a second marker of the generated file's, before code of the
// rules file's, would make that code count as flex's), and is refused;
// the rest is read as the rules file's C is (hidden_from_view).
void check_rules_section(const Scanner &s, const std::string &source, const std::string &generated,
                         const std::string &rules)
{
    const size_t decl = source.find("\nYY_DECL\n");
    const size_t loop = decl == std::string::npos ? std::string::npos : source.find("while ( /*CONSTCOND*/1 )", decl);
    const size_t end = loop == std::string::npos ? std::string::npos : source.find("case YY_END_OF_BUFFER:", loop);
    if (end == std::string::npos)
        refuse(s, "no yylex body with an action switch in the generated code");
    std::string section = source.substr(decl, end - decl);
    static const std::regex marker("\n#line [0-9]+ \"([^\"\n]*)\"(?=\n)");
    static const std::regex after_setup("\n(YY_RULE_SETUP|[ \t]*case YY_STATE_EOF\\([A-Za-z_0-9]+\\):)$");
    const std::vector<std::smatch> markers(std::sregex_iterator(section.begin(), section.end(), marker),
                                           std::sregex_iterator());
    int rules_markers = 0, generated_markers = 0;
    std::vector<std::pair<size_t, size_t>> blanked;
    for (const std::smatch &m : markers) {
        const size_t at = static_cast<size_t>(m.position(0));
        const std::string before = section.substr(0, at);
        const size_t line_from = before.rfind('\n');
        const std::string previous = line_from == std::string::npos ? before : before.substr(line_from);
        bool flex_own = false;
        if (m[1] == rules)
            flex_own = ++rules_markers == 1 || std::regex_search(previous, after_setup);
        else if (m[1] == generated)
            flex_own = (++generated_markers == 1 && rules_markers == 1 && decl + at < loop) ||
                       (&m == &markers.back() && decl + at > loop);
        if (!flex_own)
            refuse(s, "the rules file's rules section holds a line directive, " + m.str().substr(1) +
                          ", where flex writes none of its own: the proof takes where each line comes from "
                          "from the line markers of flex and the preprocessor alone");
        blanked.emplace_back(at + 1, at + static_cast<size_t>(m.length(0)));
    }
    for (const auto &[from, to] : blanked)
        std::fill(section.begin() + static_cast<long>(from), section.begin() + static_cast<long>(to), ' ');
    const Finding hidden = hidden_from_view(section);
    if (!hidden.what.empty())
        refuse(s, "the rules file's rules section, as flex copies it, holds " + hidden.what + ": " + hidden.why);
}

// The C that flex copies from the rules file outside its rules section,
// at its place in TEXT, every other byte a space (line ends kept), and
// MASK set for each byte it copies.  In the definitions section: the %top
// block (to the brace that closes it, counted as flex counts, comments and
// literals aside), the lines between %{ and %} (the rest of those two
// lines flex drops there), each indented line and each comment that opens
// a line; after the second %%, everything.  The rules section, whose code
// flex rewrites (it drops the %{ and the blanks before an action and
// between the rules), is read from the generated source instead
// (check_rules_section).  Definitions, options and patterns are flex's
// syntax, which the compiler never sees: a [/*] or R"(" there opens no
// comment and no literal.  A line of another shape than these is refused.
std::string copied_from_rules_file(const Scanner &s, const std::string &text, std::vector<bool> &mask,
                                   size_t &user_code)
{
    user_code = text.size();
    std::string out = text;
    for (char &c : out)
        c = c == '\n' || c == '\r' ? c : ' ';
    mask.assign(text.size(), false);
    // (a line copied to its end is copied with its line end)
    auto copy = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            out[i] = text[i];
            mask[i] = true;
        }
        if (to < text.size() && text[to] == '\n')
            mask[to] = true;
    };
    enum { none, top, block, comment, rules, user } mode = none;
    int depth = 0;
    size_t number = 0;
    for (size_t at = 0; at < text.size(); ++number) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(at, end - at);
        auto refuse_line = [&](const std::string &why) {
            refuse(s, "line " + std::to_string(number + 1) + " of the rules file: " + why);
        };
        auto blank_after = [&](size_t i) {
            return line.find_first_not_of(" \t\r", i) == std::string::npos;
        };
        switch (mode) {
        case top:
            for (size_t i = 0; i < line.size() && mode == top; ++i) {
                depth += line[i] == '{' ? 1 : line[i] == '}' ? -1 : 0;
                if (depth == 0) {
                    copy(at, at + i);
                    if (!blank_after(i + 1))
                        refuse_line("text after the brace that closes %top, a form the check does not read");
                    mode = none;
                }
            }
            if (mode == top)
                copy(at, end);
            break;
        case block:
            if (line.compare(0, 2, "%}") == 0)
                mode = none;
            else
                copy(at, end);
            break;
        case comment: {
            size_t close = line.find("*/");
            copy(at, close == std::string::npos ? end : at + close + 2);
            if (close != std::string::npos)
                mode = none;
            break;
        }
        case rules:
            if (line.compare(0, 2, "%%") == 0) {
                mode = user;
                user_code = std::min(end + 1, text.size());
            }
            break;
        case user:
            copy(at, end);
            break;
        case none:
            if (line.compare(0, 2, "%%") == 0) {
                mode = rules;
            } else if (line.compare(0, 4, "%top") == 0) {
                size_t open = line.find_first_not_of(" \t", 4);
                if (open == std::string::npos || line[open] != '{' || !blank_after(open + 1))
                    refuse_line("a %top block of a form the check does not read");
                mode = top;
                depth = 1;
            } else if (line.compare(0, 2, "%{") == 0) {
                mode = block;
            } else if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
                copy(at, end);
            } else if (line.compare(0, 2, "/*") == 0) {
                size_t close = line.find("*/", 2);
                copy(at, close == std::string::npos ? end : at + close + 2);
                if (close == std::string::npos)
                    mode = comment;
            }
            break;
        }
        at = end + 1;
    }
    if (mode != user && mode != rules && mode != none)
        refuse(s, "the rules file ends within a block of code or a comment");
    return out;
}

// The line markers the proof reads are flex's alone: by them it tells the
// rules file's code from flex's own, and the compiler's view tells where
// each macro comes from by the line markers they make.  flex writes its
// first on the first line, "#line 2" naming the generated file, and its
// others name either that file or the rules file.  A line directive of the
// rules file's own, in any spelling, would relabel the lines after it: so
// the C that flex copies from the rules file is read as the compiler reads
// C (c_text.hpp), and one there is refused, with what else the view would
// not show (hidden_from_view): outside the rules section from the rules
// file itself, where flex copies it as it stands and a line of the rules
// file's that looks like one of flex's markers could not be told from
// flex's; the rules section from the generated source (check_rules_section).
void check_line_markers(const Scanner &s, const std::string &source)
{
    std::regex directive("(^|\n)#line ([0-9]+) \"([^\"\n]*)\"");
    std::set<std::string> names;
    std::string generated;
    for (auto m = std::sregex_iterator(source.begin(), source.end(), directive); m != std::sregex_iterator(); ++m) {
        if (m->position(0) == 0 && (*m)[2] == "2")
            generated = (*m)[3];
        names.insert((*m)[3]);
    }
    if (generated.empty())
        refuse(s, "the generated source does not begin with flex's line marker (#line 2): the proof needs flex's "
                  "line markers, which tell the rules file's code from flex's own, and with %option noline "
                  "or -L flex leaves out those that name the generated file");
    names.erase(generated);
    if (names.size() != 1)
        refuse(s, "flex's line markers name " + std::to_string(names.size()) +
                      " files besides the generated one, where the proof knows one rules file");
    const std::string rules = *names.begin();
    std::ifstream file(rules, std::ios::binary);
    if (!file)
        refuse(s, "cannot read the rules file that flex's line markers name, " + rules);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<bool> mask;
    size_t user_code = 0;
    const std::string code = copied_from_rules_file(s, text, mask, user_code);
    const Finding hidden = hidden_from_view(code);
    if (!hidden.what.empty())
        refuse(s, "the rules file " + rules + " holds " + hidden.what + ": " + hidden.why);
    // A comment is read where flex copies it whole: one that ran on over
    // flex's syntax would be read otherwise by the compiler, after flex's
    // markers between the pieces.
    for (const auto &[from, to] : translate(code).comments)
        if (std::find(mask.begin() + static_cast<long>(from), mask.begin() + static_cast<long>(to), false) !=
            mask.begin() + static_cast<long>(to))
            refuse(s, "the rules file " + rules + " holds a comment that runs on past the code flex copies (line " +
                          std::to_string(std::count(text.begin(), text.begin() + static_cast<long>(from), '\n') + 1) +
                          ")");
    // The user code, as this reads it, is what flex copies after its last
    // marker of the rules file (blank lines aside): so the %% that ends the
    // rules section is the one flex took for it.
    auto without_blank_lines = [](const std::string &piece) {
        static const std::regex blank_line("\n[ \t\r]*(?=\n)");
        return std::regex_replace(piece, blank_line, "");
    };
    const size_t last_marker = source.rfind("\n#line ");
    const size_t tail = last_marker == std::string::npos ? std::string::npos : source.find('\n', last_marker + 1);
    const std::string named = " \"" + rules + "\"";
    if (tail == std::string::npos || tail - last_marker < named.size() ||
        source.compare(tail - named.size(), named.size(), named) != 0 ||
        without_blank_lines("\n" + source.substr(tail)) != without_blank_lines("\n" + text.substr(user_code)))
        refuse(s, "the rules file's code after its second %% is not what flex copies after its last line marker");
    check_rules_section(s, source, generated, rules);
}

// The code the rules file itself puts into the generated scanner, a piece
// at a time with where each begins: its %top block, which flex writes
// first, between its first two #line directives, and every stretch after a
// #line directive that names another file than the generated one.  GENERATED
// is set to the name the generated scanner's own #line directives give it.
std::vector<std::pair<size_t, std::string>> rules_code(const std::string &source, std::string &generated)
{
    std::vector<std::pair<size_t, std::string>> pieces;
    // The match includes the newline before the directive but not the one after it. A piece
    // therefore begins with the newline that ends its opening directive and stops short of the
    // newline before the next one.
    std::regex directive("(^|\n)#line [0-9]+ \"([^\"\n]*)\"[^\n]*");
    size_t open = std::string::npos; // where the current piece of rules code begins
    int count = 0;
    for (auto m = std::sregex_iterator(source.begin(), source.end(), directive); m != std::sregex_iterator();
         ++m, ++count) {
        size_t at = static_cast<size_t>(m->position(0)), end = at + static_cast<size_t>(m->length(0));
        // A directive closes the open piece before deciding whether to open another. With
        // directives naming out, out, rules, out in that order, the pieces are the stretches after
        // the first and after the third.
        if (open != std::string::npos)
            pieces.emplace_back(open, source.substr(open, at - open));
        open = std::string::npos;
        if (count == 0)
            generated = (*m)[2];
        if (count == 0 || (*m)[2] != generated)
            open = end;
    }
    if (open != std::string::npos)
        pieces.emplace_back(open, source.substr(open));
    return pieces;
}

// The lines of the %top block, numbered as flex's #line directives number
// the generated scanner's own: flex writes the block first, between its
// first two #line directives, which name the generated file.
std::pair<long, long> top_lines(const Scanner &s, const std::string &source, const std::string &generated)
{
    std::smatch first, second;
    std::regex directive("#line ([0-9]+) \"([^\"\n]*)\"[^\n]*\n");
    if (!std::regex_search(source, first, directive) || first[2] != generated)
        refuse(s, "no #line directive of the generated file's at its start");
    auto after = first[0].second;
    if (!std::regex_search(after, source.cend(), second, directive))
        refuse(s, "no second #line directive");
    long lines = std::count(after, second[0].first, '\n');
    long from = std::stol(first[1]);
    return {from, from + lines};
}

// flex's own text: the source without the rules file's code.
std::string flex_text(const std::string &source, const std::vector<std::pair<size_t, std::string>> &pieces)
{
    std::string out;
    // Relies on the pieces being in ascending order and not overlapping, as rules_code delivers
    // them. The #line directives belong to no piece and stay in the result.
    size_t from = 0;
    for (const auto &[at, piece] : pieces) {
        out += source.substr(from, at - from);
        from = at + piece.size();
    }
    return out + source.substr(from);
}

// The macros flex's own text defines, and the hooks it tests (YY_USER_INIT
// and the like): the names the rules file's code and the headers must leave
// to flex, but for the program's own (compiler_view.cpp).
std::set<std::string> flex_names(const std::string &flex)
{
    std::set<std::string> names;
    std::regex definition("(^|\n)#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*)");
    std::regex test("(^|\n)#[ \t]*(ifdef|ifndef)[ \t]+(YY[A-Za-z0-9_]*)|defined[ (]*(YY[A-Za-z0-9_]*)");
    for (auto m = std::sregex_iterator(flex.begin(), flex.end(), definition); m != std::sregex_iterator(); ++m)
        names.insert((*m)[2]);
    // Group 3 is the name after #ifdef or #ifndef, group 4 the one after defined. Exactly one of
    // them takes part in a match, and reading the other would insert an empty name.
    for (auto m = std::sregex_iterator(flex.begin(), flex.end(), test); m != std::sregex_iterator(); ++m)
        names.insert((*m)[3].matched ? (*m)[3] : (*m)[4]);
    return names;
}

// Code at the start of yylex (the rules section's indented lines before
// the first rule) runs before every scan the model starts: refused.  What
// the rest of the rules file's code does to the scanner is read from the
// compiler's view (compiler_view.cpp).
void check_start_of_yylex(const Scanner &s, const std::string &source,
                          const std::vector<std::pair<size_t, std::string>> &pieces)
{
    size_t decl = source.find("\nYY_DECL\n");
    size_t loop = decl == std::string::npos ? std::string::npos : source.find("while ( /*CONSTCOND*/1 )", decl);
    if (loop == std::string::npos)
        refuse(s, "no yylex body in the generated code");
    // Anything there but comments, a directive as well: what an #include
    // brings in, or an #if keeps, would run there too.
    for (const auto &[at, piece] : pieces) {
        const Tokens code = lex(piece);
        if (at > decl && at < loop && !code.empty())
            refuse(s, "the rules file puts code at the start of yylex: " + joined(code));
    }
}

// flex's DFA in its own numbering: the start state of each start condition
// and line-start flag, a state's step on a class (-1: none) and its rule.
struct RawDfa {
    std::vector<int> start;
    std::function<int(int, int)> step;
    std::function<int(int)> accept;
};

// Refuses the forms that change what a match is.
void refuse_match_forms(const Scanner &s, const std::string &source)
{
    if (!has(source, "#define REJECT reject_used_but_not_detected"))
        refuse(s, "the rules use REJECT");
    if (has(source, "yy_looking_for_trail_begin") || has(source, "YY_TRAILING_MASK") ||
        has(source, "yy_full_match"))
        refuse(s, "the rules use trailing context");
    if (!has(source, "#define yymore() yymore_used_but_not_detected"))
        refuse(s, "the rules use yymore");
}

void read_byte_classes(Scanner &s, const std::string &source)
{
    std::vector<long> ec = array_numbers(source, "yy_ec");
    if (ec.size() != 256)
        refuse(s, "no yy_ec table of 256 byte classes (the check reads scanners built with "
                  "byte classes, -Ce, and 8-bit)");
    long nul_class = number_after(s, source, "yy_try_NUL_trans[^{]*\\{[^}]*?yy_c = ([0-9]+);",
                                  "NUL class in yy_try_NUL_trans");
    std::smatch m;
    if (std::regex_search(source, m, std::regex("\\(\\*yy_cp \\? yy_ec\\[YY_SC_TO_UI\\(\\*yy_cp\\)\\] : ([0-9]+)\\)")) &&
        std::stol(m[1]) != nul_class)
        refuse(s, "two different NUL classes");
    long top = nul_class;
    for (int b = 1; b < 256; ++b) {
        s.byte_class[b] = static_cast<int>(ec[b]);
        top = std::max(top, ec[b]);
    }
    s.byte_class[0] = static_cast<int>(nul_class);
    s.own_classes = static_cast<int>(top) + 1;
}

void read_conditions(Scanner &s, const std::string &source)
{
    std::smatch m;
    size_t at = source.find("#define INITIAL 0\n");
    if (at == std::string::npos)
        refuse(s, "no start conditions (#define INITIAL 0)");
    std::regex define("^#define ([A-Za-z_][A-Za-z0-9_]*) ([0-9]+)\n");
    auto it = source.cbegin() + static_cast<long>(at);
    while (std::regex_search(it, source.cend(), m, define, std::regex_constants::match_continuous)) {
        s.conditions[m[1]] = std::stoi(m[2]);
        it = m[0].second;
    }
    s.uses_bol = has(source, "YY_AT_BOL()];") || has(source, "yy_current_state += YY_AT_BOL();");
    if (s.uses_bol && !has(source, "(yytext[yyleng - 1] == '\\n');"))
        refuse(s, "YY_RULE_SETUP does not set the line-start flag from the last byte matched");
}

RawDfa read_fast_tables(const Scanner &s, const std::string &source, std::vector<long> transition)
{
    const int conditions = static_cast<int>(s.conditions.size());
    RawDfa raw;
    raw.start.resize(static_cast<size_t>(2 * conditions));
        // -CF: yy_transition holds {verify, next} pairs; a state is a place in
        // it, its rule number the next of the place before it.
        if (!has(source, "yy_act = yy_current_state[-1].yy_nxt;") ||
            !has(source, "(yy_trans_info = &yy_current_state[yy_c])->") ||
            !has(source, "yy_verify == yy_c;"))
            refuse(s, "a fast table (yy_transition) with an inner loop of another shape");
        std::vector<long> list = array_numbers(source, "yy_start_state_list");
        if (list.size() < static_cast<size_t>(2 * conditions + 1))
            refuse(s, "a start state list shorter than the start conditions");
        for (int i = 0; i < 2 * conditions; ++i)
            raw.start[static_cast<size_t>(i)] = static_cast<int>(list[static_cast<size_t>(i + 1)]);
        auto table = std::make_shared<std::vector<long>>(std::move(transition));
        raw.step = [table](int state, int c) {
            size_t at = static_cast<size_t>(state + c);
            if (2 * at + 1 >= table->size() || (*table)[2 * at] != c)
                return -1;
            return static_cast<int>(state + (*table)[2 * at + 1]);
        };
        raw.accept = [table](int state) {
            size_t at = static_cast<size_t>(state - 1);
            return 2 * at + 1 < table->size() ? static_cast<int>((*table)[2 * at + 1]) : 0;
        };
    return raw;
}

RawDfa read_compressed_tables(const Scanner &s, const std::string &source, const std::vector<long> &base)
{
    const int conditions = static_cast<int>(s.conditions.size());
    RawDfa raw;
    raw.start.resize(static_cast<size_t>(2 * conditions));
        // The default, compressed tables: yy_base, yy_def, yy_chk, yy_nxt,
        // yy_meta for the template states, yy_accept; a state whose base is
        // the jam base has no transition.
        auto b = std::make_shared<std::vector<long>>(base);
        auto def = std::make_shared<std::vector<long>>(array_numbers(source, "yy_def"));
        auto nxt = std::make_shared<std::vector<long>>(array_numbers(source, "yy_nxt"));
        auto chk = std::make_shared<std::vector<long>>(array_numbers(source, "yy_chk"));
        auto accept = std::make_shared<std::vector<long>>(array_numbers(source, "yy_accept"));
        auto meta = std::make_shared<std::vector<long>>(array_numbers(source, "yy_meta"));
        if (def->empty() || nxt->empty() || chk->empty() || accept->empty() ||
            !has(source, "yy_current_state = (yy_start);"))
            refuse(s, "compressed tables of another shape");
        long jam_base = number_after(s, source, "while \\( yy_base\\[yy_current_state\\] != ([0-9]+) \\);",
                                     "jam base");
        long meta_from = meta->empty() ? -1
                                       : number_after(s, source, "if \\( yy_current_state >= ([0-9]+) \\)",
                                                      "template states");
        for (int i = 0; i < 2 * conditions; ++i)
            raw.start[static_cast<size_t>(i)] = 1 + i;
        raw.step = [b, def, nxt, chk, accept, meta, jam_base, meta_from](int state, int c) {
            auto at = [](const std::vector<long> &v, long i) {
                if (i < 0 || static_cast<size_t>(i) >= v.size())
                    throw Undecided("a compressed table read out of its bounds");
                return v[static_cast<size_t>(i)];
            };
            if (at(*b, state) == jam_base)
                return -1;
            long place = state, column = c;
            for (int guard = 0; at(*chk, at(*b, place) + column) != place; ++guard) {
                place = at(*def, place);
                if (meta_from >= 0 && place >= meta_from)
                    column = at(*meta, column);
                if (guard > 100000)
                    throw Undecided("a default chain without end in the compressed tables");
            }
            long to = at(*nxt, at(*b, place) + column);
            if (at(*b, to) == jam_base && at(*accept, to) == 0)
                return -1; // the jam state
            return static_cast<int>(to);
        };
        raw.accept = [accept](int state) {
            return static_cast<size_t>(state) < accept->size() ? static_cast<int>((*accept)[static_cast<size_t>(state)]) : 0;
        };
    return raw;
}

// The DFA from flex's tables, its states numbered densely: those reachable
// from the starts over the classes of real bytes (class 0, the end of
// buffer, left out).
void read_dfa(Scanner &s, const std::string &source)
{
    std::vector<long> transition = array_numbers(source, "yy_transition");
    std::vector<long> base = array_numbers(source, "yy_base");
    RawDfa raw;
    if (!transition.empty())
        raw = read_fast_tables(s, source, std::move(transition));
    else if (!base.empty())
        raw = read_compressed_tables(s, source, base);
    else
        refuse(s, "a table layout the check does not read (it reads flex's default compressed "
                  "tables and its fast tables, -CF)");
    std::set<int> used;
    for (int byte = 0; byte < 256; ++byte)
        used.insert(s.byte_class[byte]);
    std::map<int, int> number;
    std::vector<int> order;
    auto visit = [&](int flex_state) {
        auto [it, fresh] = number.emplace(flex_state, static_cast<int>(order.size()));
        if (fresh)
            order.push_back(flex_state);
        return it->second;
    };
    for (int start : raw.start)
        s.start.push_back(visit(start));
    for (size_t i = 0; i < order.size(); ++i) {
        for (int c : used) {
            int to = raw.step(order[i], c);
            if (to >= 0)
                visit(to);
        }
        if (order.size() > 100000)
            refuse(s, "more than 100000 DFA states");
    }
    s.states = static_cast<int>(order.size());
    if (s.states > 65535)
        refuse(s, "more than 65,535 DFA states: the search keeps a state in 16 bits");
    s.next.assign(static_cast<size_t>(s.states * s.own_classes), -1);
    s.accept.resize(static_cast<size_t>(s.states));
    for (int i = 0; i < s.states; ++i) {
        s.accept[static_cast<size_t>(i)] = raw.accept(order[static_cast<size_t>(i)]);
        for (int c : used) {
            int to = raw.step(order[static_cast<size_t>(i)], c);
            s.next[static_cast<size_t>(i * s.own_classes + c)] = to < 0 ? -1 : number[to];
        }
    }

}

// The pass over the tables: byte classes, start conditions, the DFA.
void read_tables(Scanner &s, const std::string &source)
{
    read_byte_classes(s, source);
    read_conditions(s, source);
    read_dfa(s, source);
}

// The action of end of input, TOKENS, in a scanner that WRITES so.
void read_end_of_input(const Scanner &s, const Tokens &tokens, vocabulary::Writes writes, const std::string &flex_echo)
{
    using vocabulary::Writes;
    // The action, without flex's YY_BREAK after it and the braces around it.
    size_t from = 0, to = tokens.size();
    if (tokens[to - 1].text == "YY_BREAK")
        --to;
    if (to >= from + 2 && tokens[from].text == "{" && tokens[to - 1].text == "}")
        ++from, --to;
    const std::string n = joined(tokens, from, to);
    auto known = [&](Writes as) {
        for (const std::string &action : vocabulary::end_of_input(as))
            if (n == joined(lex(action)))
                return true;
        return false;
    };
    if (writes == Writes::stdio && known(Writes::block))
        refuse(s, "the end-of-input action hands out the output block, but " + flex_echo);
    if (!known(writes))
        refuse(s, "an end-of-input action it does not model: " + n + " (it knows " +
                      vocabulary::end_of_input(writes).front() + " in a scanner whose ECHO is " +
                      (writes == Writes::block ? "the program's" : "flex's") + ", " + vocabulary::home + ")");
}

// Rule RULE's action, TOKENS (from its case label to the next), in a
// scanner that WRITES so: what flex writes around it, then its statements.
void read_action(Scanner &s, int rule, const Tokens &tokens, vocabulary::Writes writes,
                 const std::string &flex_echo)
{
    auto named = [&](const char *name) {
        return [name](const Token &t) { return t.text == name; };
    };
    size_t setup = static_cast<size_t>(std::find_if(tokens.begin(), tokens.end(), named("YY_RULE_SETUP")) -
                                       tokens.begin());
    if (setup == tokens.size())
        refuse(s, "rule " + std::to_string(rule) + " has no YY_RULE_SETUP");
    std::string before = joined(tokens, 0, setup);
    if (!before.empty()) {
        if (has(before, "yy_hold_char"))
            refuse(s, "rule " + std::to_string(rule) + " uses trailing context");
        refuse(s, "rule " + std::to_string(rule) + " does something before YY_RULE_SETUP: " + before);
    }
    size_t brk = tokens.size() - static_cast<size_t>(std::find_if(tokens.rbegin(), tokens.rend(),
                                                                  named("YY_BREAK")) - tokens.rbegin());
    if (brk <= setup)
        refuse(s, "rule " + std::to_string(rule) + " has no YY_BREAK");
    --brk;
    // After the action, until the next rule's label, flex writes the
    // rules section's comments between the rules, and nothing else.
    if (brk + 1 < tokens.size())
        refuse(s, "code between rule " + std::to_string(rule) + " and the next: " + joined(tokens, brk + 1));
    std::vector<Statement> &out = s.actions[static_cast<size_t>(rule)];
    for (const auto &[from, to] : statements(tokens, setup + 1, brk))
        out.push_back(read_statement(s, rule, tokens, from, to, writes, flex_echo));
}

// The pass over the actions: the switch on yy_act, BODY, each action after
// its case label, in a scanner that WRITES so.
void read_actions(Scanner &s, const std::string &source, const std::string &body, vocabulary::Writes writes,
                  const std::string &flex_echo)
{
    long rules = number_after(s, source, "#define YY_NUM_RULES ([0-9]+)", "YY_NUM_RULES");
    s.rules = static_cast<int>(rules);
    s.actions.assign(static_cast<size_t>(rules + 1), {});
    std::regex label("\ncase ([0-9]+):(?=\n)|\n[ \t]*case YY_STATE_EOF\\(([A-Za-z_0-9]+)\\):(?=\n)");
    std::vector<std::pair<std::string, size_t>> labels; // rule (or "EOF"), where its text starts
    std::vector<size_t> label_at;
    for (auto m = std::sregex_iterator(body.begin(), body.end(), label); m != std::sregex_iterator(); ++m) {
        labels.emplace_back((*m)[1].matched ? std::string((*m)[1]) : std::string("EOF"),
                            static_cast<size_t>(m->position(0) + m->length(0)));
        label_at.push_back(static_cast<size_t>(m->position(0)));
    }
    std::set<int> seen;
    bool eof_seen = false;
    for (size_t i = 0; i < labels.size(); ++i) {
        size_t end = i + 1 < labels.size() ? label_at[i + 1] : body.size();
        const std::string raw = body.substr(labels[i].second, end - labels[i].second);
        const std::string which =
            labels[i].first == "EOF" ? std::string("end of input") : "rule " + labels[i].first;
        // The preprocessor could change an action behind the model's back:
        // an action holds no directive but flex's #line, in any spelling,
        // and no line that a backslash joins to the next (a // comment
        // would take it in).  The compiler's view shows what a directive
        // defines, not what an #if drops.
        std::string directive = directive_in(raw);
        if (!directive.empty())
            refuse(s, "a preprocessor directive in the action of " + which + ": " + directive);
        if (has_line_splice(raw))
            refuse(s, "a line joined to the next by a backslash in the action of " + which);
        const Tokens tokens = lex(without_flex_lines(raw));
        if (labels[i].first == "EOF") {
            if (tokens.empty())
                continue; // the next label shares the action
            read_end_of_input(s, tokens, writes, flex_echo);
            eof_seen = true;
            continue;
        }
        int rule = std::stoi(labels[i].first);
        if (rule < 1 || rule > rules)
            refuse(s, "an action for rule " + std::to_string(rule) + " of " + std::to_string(rules));
        read_action(s, rule, tokens, writes, flex_echo);
        seen.insert(rule);
    }
    if (!eof_seen)
        refuse(s, "no end-of-input action");
    for (int rule = 1; rule <= rules; ++rule)
        if (!seen.count(rule))
            refuse(s, "no action found for rule " + std::to_string(rule));
    if (s.count_cap > 250)
        refuse(s, "a header counter threshold above 249");
}

} // namespace

std::string Scanner::condition_name(int condition) const
{
    for (const auto &[name, number] : conditions)
        if (number == condition)
            return name;
    // A number that no condition carries is shown as digits, so a message can still be composed.
    return std::to_string(condition);
}

Scanner read_scanner(const std::string &path, const std::string &view_path, const std::string &object_path)
{
    Scanner s;
    s.path = path;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    const std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    refuse_match_forms(s, source);
    check_line_markers(s, source);
    std::string generated;
    const auto pieces = rules_code(source, generated);
    check_start_of_yylex(s, source, pieces);
    read_tables(s, source);

    // The switch on yy_act: the actions, each after its case label.
    size_t switch_from = source.find("switch ( yy_act )");
    size_t switch_to = source.find("case YY_END_OF_BUFFER:", switch_from);
    if (switch_from == std::string::npos || switch_to == std::string::npos)
        refuse(s, "no action switch");
    const std::string body = source.substr(switch_from, switch_to - switch_from);

    // What the compiler makes of the macros.  ECHO: flex's own (stdio), or
    // the program's (its output block).
    // (the names a piece of the rules file's code uses, flex's lines aside)
    auto add_names = [](const std::string &code, std::set<std::string> &names) {
        for (const Token &t : lex(without_flex_lines(code)))
            if (t.kind == Token::word)
                names.insert(t.text);
    };
    std::set<std::string> action_names, rules_names;
    add_names(body, action_names);
    for (const auto &piece : pieces)
        add_names(piece.second, rules_names);
    const View view = read_view(path, view_path, generated, top_lines(s, source, generated),
                                flex_names(flex_text(source, pieces)), action_names, rules_names);
    using vocabulary::Writes;
    const Writes writes = view.flex_echo ? Writes::stdio : Writes::block;
    const std::string flex_echo = "ECHO, where yylex is compiled, is flex's own, which writes through stdio, "
                                  "not through the program's output block";
    const std::vector<std::string> &echoes = vocabulary::block_echo();
    if (writes == Writes::block && std::none_of(echoes.begin(), echoes.end(), [&](const std::string &echo) {
            return view.echo == joined(lex(echo));
        }))
        refuse(s, "ECHO is defined as " + view.echo + ", not as the program's ECHO that the proof knows, " +
                      echoes.front() + " (its names and forms are listed in " + vocabulary::home + ")");

    read_actions(s, source, body, writes, flex_echo);
    check_object(path, object_path);
    return s;
}

} // namespace proof
