#include "compiler_view.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <stdexcept>

#include "scanner_tables.hpp"
#include "vocabulary.hpp"

namespace proof {

namespace {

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

// A token of the view and where it comes from.
struct Placed {
    Token token;
    Place where;
    size_t at = 0; // the line of the view
};

// Adds the tokens of LINE, a line of the view, to OUT.  A raw string
// literal that does not end on its line is refused: a line of it could
// look like a directive.
void tokenize(const std::string &line, const Place &where, size_t at, std::vector<Placed> &out,
              const std::string &label)
{
    for (Token &t : lex(line)) {
        if (raw_literal(t)) {
            size_t quote = t.text.find('"'), open = t.text.find('(', quote);
            std::string close = ")" + t.text.substr(quote + 1, open - quote - 1) + "\"";
            if (open == std::string::npos || t.text.size() < open + close.size() ||
                t.text.compare(t.text.size() - close.size(), close.size(), close) != 0)
                throw Undecided(label + ": a raw string literal over several lines at " + where.show());
        }
        out.push_back({std::move(t), where, at});
    }
}

struct Directive {
    bool define = true; // else #undef
    std::string name;
    std::string params; // "(a,b)" for a function-like macro
    std::string body;
    Tokens body_tokens;
    Place where;
    size_t at = 0;

    std::string show() const
    {
        return define ? "#define " + name + params + (body.empty() ? "" : " " + body) : "#undef " + name;
    }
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

// The view, line by line: its tokens and its directives, each with where
// it comes from; and where yylex begins and flex's own code ends.
struct Lines {
    std::vector<Placed> tokens;
    std::vector<Directive> directives;
    size_t yylex = 0;     // the line of the view where yylex begins
    size_t last_flex = 0; // the last line of flex's own
    std::set<std::string> headers; // the rules file's own, as it includes them
};

// The first pass: the view's lines, where each comes from as its line
// markers say, and where yylex and flex's code lie.
Lines read_lines(const std::string &text, const std::string &generated, std::pair<long, long> top,
                 const std::function<void(const std::string &)> &refuse, const std::string &source_path)
{
    // The lines: linemarkers say where the next line comes from.
    static const std::regex marker("# ([0-9]+) \"((?:[^\"\\\\]|\\\\.)*)\"((?: [0-9]+)*)");
    static const std::regex define("#define ([A-Za-z_][A-Za-z0-9_]*)(\\([^)]*\\))? ?(.*)");
    static const std::regex undef("#undef ([A-Za-z_][A-Za-z0-9_]*) *");
    std::map<std::string, Origin> origin_of;
    std::string main_file;
    Place here;
    Lines lines;
    std::vector<Directive> &directives = lines.directives;
    std::vector<Placed> &tokens = lines.tokens;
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
            if (main_file.empty())
                main_file = name;
            auto known = origin_of.find(name);
            const bool enters = (" " + flags + " ").find(" 1 ") != std::string::npos;
            if (enters && (name == main_file || name == generated))
                refuse(where.show() + " includes the generated scanner itself");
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
            here.line = std::stol(m[1]);
            here.origin = known->second;
            if (enters && here.origin == Origin::rules)
                lines.headers.insert(name);
        } else if (std::regex_match(line, m, define) || std::regex_match(line, m, undef)) {
            Directive d;
            d.define = line.compare(0, 8, "#define ") == 0;
            d.name = m[1];
            if (d.define) {
                d.params = m[2];
                d.body = m[3];
                d.body_tokens = lex(d.body);
            }
            d.where = where;
            d.at = at;
            directives.push_back(std::move(d));
            ++here.line;
        } else if (line.compare(0, 8, "#pragma ") == 0) {
            // (it shows no push_macro or pop_macro, which change a macro
            // without a #define or #undef here: those are refused where
            // they are made, hidden_from_view and check_pragma_macros)
            ++here.line;
        } else {
            refuse("a line of the compiler's view the check does not read, at " + here.show() + ": " + line);
        }
    }

    // yylex, as flex's YY_DECL declares it, to the end of flex's own code;
    // the rules file's last piece, after it, is its user code (main).
    size_t &start = lines.yylex, &last_flex = lines.last_flex;
    bool found = false;
    for (size_t t = 0; t + 4 < tokens.size(); ++t) {
        const Placed &k = tokens[t];
        auto text = [&](size_t i) -> const std::string & { return tokens[t + i].token.text; };
        if (!found && k.where.origin == Origin::flex && text(0) == "yylex" && text(1) == "(" &&
            text(2) == "void" && text(3) == ")" && text(4) == "{") {
            start = k.at;
            found = true;
        }
    }
    if (!found)
        refuse("the compiler's view holds no definition of yylex as flex's YY_DECL gives it");
    for (const Placed &k : tokens)
        if (k.where.origin == Origin::flex)
            last_flex = k.at;
    for (const Directive &d : directives)
        if (d.where.origin == Origin::flex)
            last_flex = std::max(last_flex, d.at);

    return lines;
}

// The names the expansion of MACRO can hold, with the macros IN_FORCE: the
// identifiers of its body and, for each that is a macro, of its own body
// in turn; the parameters, which a use replaces, left out.  More than the
// expansion holds, never less: a name is kept whatever arguments a use
// gives.  (Token pasting, which could make a name no body holds, is
// refused in any macro the rules file's code uses: check_pragma_macros.)
std::set<std::string> expansion_names(const Directive &macro,
                                      const std::function<const Directive *(const std::string &)> &in_force)
{
    std::set<std::string> names, expanded{macro.name};
    std::vector<const Directive *> todo{&macro};
    while (!todo.empty()) {
        const Directive &d = *todo.back();
        todo.pop_back();
        std::set<std::string> parameters;
        for (const Token &t : lex(d.params))
            parameters.insert(t.text);
        const Tokens &body = d.body_tokens;
        for (size_t i = 0; i < body.size(); ++i) {
            const Token &t = body[i];
            if (t.kind != Token::word || parameters.count(t.text))
                continue;
            names.insert(t.text);
            const Directive *inner = in_force(t.text);
            if (inner && expanded.insert(t.text).second)
                todo.push_back(inner);
        }
    }
    return names;
}

// A pragma a macro makes: the view shows none that saves or restores a
// macro (push_macro, pop_macro), whatever makes it.  So no name of NAMES
// (the words of the rules file's code and of its own headers) may be a
// macro that can make one, by any of its definitions in the view: one
// whose body names the pragma operator, or pastes tokens (which could make
// its name, or any name the readers here would not see), or names such a
// macro.
void check_pragma_macros(const Lines &lines, const std::set<std::string> &names,
                         const std::function<void(const std::string &)> &refuse)
{
    std::map<std::string, std::vector<const Directive *>> users; // a name, and the definitions that name it
    std::vector<const Directive *> todo;
    for (const Directive &d : lines.directives) {
        if (!d.define)
            continue;
        bool makes = false;
        for (size_t i = 0; i < d.body_tokens.size(); ++i) {
            const std::string &t = d.body_tokens[i].text;
            makes = makes || t == "_Pragma" || t == "__pragma" ||
                    ((t == "#" || t == "%:") && i + 1 < d.body_tokens.size() &&
                     (d.body_tokens[i + 1].text == "#" || d.body_tokens[i + 1].text == "%:"));
            if (d.body_tokens[i].kind == Token::word)
                users[t].push_back(&d);
        }
        if (makes)
            todo.push_back(&d);
    }
    // Each such macro, and the definition whose body pastes or makes it.
    std::map<std::string, const Directive *> pragma_macros;
    std::vector<std::pair<const Directive *, const Directive *>> work;
    for (const Directive *d : todo)
        work.emplace_back(d, d);
    while (!work.empty()) {
        const auto [d, cause] = work.back();
        work.pop_back();
        if (!pragma_macros.emplace(d->name, cause).second)
            continue;
        for (const Directive *user : users[d->name])
            work.emplace_back(user, cause);
    }
    for (const std::string &name : names)
        if (auto it = pragma_macros.find(name); it != pragma_macros.end())
            refuse("the rules file's code uses " + name + ", a macro whose expansion can paste tokens or make a "
                   "pragma, by " + it->second->show() + " (" + it->second->where.show() + "), which the check does "
                   "not follow: the compiler's view shows no push_macro or pop_macro a pragma makes");
}

// The second pass: every macro the rules file's code defines, and the
// macros in force where yylex is compiled, as the view has them.
View macros_at_yylex(const Lines &lines, const std::set<std::string> &flex_names,
                     const std::set<std::string> &action_names,
                     const std::function<void(const std::string &)> &refuse)
{
    const std::vector<Directive> &directives = lines.directives;
    const size_t start = lines.yylex, last_flex = lines.last_flex;
    // Every macro the rules file's code defines or undefines, and where.
    std::map<std::string, int> defined;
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
        for (const Token &t : echo->body_tokens)
            if (t.kind == Token::word && at_yylex(t.text) && at_yylex(t.text)->where.origin != Origin::flex)
                refuse("ECHO's " + t.text + " is a macro where yylex is compiled: " + at_yylex(t.text)->show());
    } else {
        refuse("ECHO is not defined where yylex is compiled");
    }
    for (auto [name, size] : {std::pair<const char *, long *>{"YY_BUF_SIZE", &view.buffer_size},
                              std::pair<const char *, long *>{"YY_READ_BUF_SIZE", &view.read_size}}) {
        const Directive *d = at_yylex(name);
        if (!d)
            refuse(std::string(name) + " is not defined where yylex is compiled");
        ExprPtr e = parse_expression(d->body_tokens, 0, d->body_tokens.size());
        bool known = e != nullptr;
        try {
            if (known)
                *size = evaluate(*e, [](char) -> long { return 0; });
        } catch (const Undecided &) {
            known = false;
        }
        if (!known)
            refuse(std::string(name) + " is " + d->body + " (" + d->where.show() +
                   "), a block size the check cannot evaluate");
        if (*size < 1 || *size > largest_block)
            refuse(std::string(name) + " is " + std::to_string(*size) + " (" + d->where.show() +
                   "), outside the block sizes the proof holds: 1 to " + std::to_string(largest_block));
    }
    // The input hook, expanded: what it names of the scanner's, its own
    // text and the macros it uses in turn (BEGIN is (yy_start) = ...).
    if (const Directive *input = at_yylex("YY_INPUT"))
        if (input->where.origin != Origin::flex)
            for (const std::string &name : expansion_names(*input, at_yylex))
                if ((scanner_name(name) && name != "yyin" && name != "YY_FATAL_ERROR" && name != "yy_fatal_error") ||
                    vocabulary::is_counter(name))
                    refuse("the input hook YY_INPUT (" + input->where.show() + ") uses the scanner's " + name +
                           " (its macros expanded as where yylex is compiled), which the check does not model there");

    return view;
}

// The third pass: the rules file's code outside yylex, as the compiler
// sees it.
void check_user_code(const Lines &lines, const std::function<void(const std::string &)> &refuse)
{
    const std::vector<Placed> &tokens = lines.tokens;
    const size_t start = lines.yylex, last_flex = lines.last_flex;
    // The rules file's code outside yylex: its definitions before it, its
    // user code (main) after flex's.  What it may name of the scanner's, as
    // the compiler sees it (BEGIN is (yy_start) = ..., yyless works on
    // yy_c_buf_p): yyin, one call of yylex, and the header counter in its
    // declaration.
    int calls = 0, counters = 0;
    for (size_t t = 0; t < tokens.size(); ++t) {
        const Placed &k = tokens[t];
        const std::string &name = k.token.text;
        if (k.where.origin != Origin::rules || (k.at >= start && k.at <= last_flex) || k.token.kind != Token::word)
            continue;
        if (name == "yylex") {
            if (t + 2 >= tokens.size() || tokens[t + 1].token.text != "(" || tokens[t + 2].token.text != ")")
                refuse(k.where.show() + ": the rules file's code names yylex otherwise than to call it");
            ++calls;
        } else if (vocabulary::is_counter(name)) {
            const Tokens declaration = lex(vocabulary::counter_declaration(name));
            const size_t at = static_cast<size_t>(
                std::find_if(declaration.begin(), declaration.end(),
                             [&](const Token &d) { return d.text == name; }) - declaration.begin());
            bool fits = t >= at && t - at + declaration.size() <= tokens.size();
            for (size_t j = 0; fits && j < declaration.size(); ++j)
                fits = tokens[t - at + j].token.text == declaration[j].text;
            if (!fits)
                refuse(k.where.show() + ": the header counter is used outside its rule, or declared otherwise "
                                        "than as '" + vocabulary::counter_declaration(name) + "' (" +
                       vocabulary::home + ")");
            ++counters;
        } else if (scanner_name(name) && name != "yyin") {
            refuse(k.where.show() + ": the rules file's code outside the actions uses the scanner's " + name +
                   " (as the compiler sees it, macros expanded), which the check does not model");
        }
    }
    if (calls != 1)
        refuse("the rules file's code calls yylex " + std::to_string(calls) + " times, where the check "
               "models one scan");
    if (counters != 1)
        refuse("the header counter is not declared once as '" + vocabulary::counter_declaration() +
               "' (its names are listed in " + vocabulary::home + ")");
}

} // namespace

View read_view(const std::string &source_path, const std::string &view_path, const std::string &generated,
               std::pair<long, long> top, const std::set<std::string> &flex_names,
               const std::set<std::string> &action_names, const std::set<std::string> &rules_names)
{
    auto refuse = [&](const std::string &why) -> void { throw Undecided(source_path + ": " + why); };
    std::ifstream file(view_path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read the compiler's view " + view_path);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const Lines lines = read_lines(text, generated, top, refuse, source_path);
    // The view's line markers are the preprocessor's and flex's (the rules
    // file's C holds none, scanner_tables.cpp), as long as no header of the
    // rules file's own writes one either; and no pragma that the view would
    // not show is made there (hidden_from_view), nor by a macro the rules
    // file's code or those headers use.
    std::set<std::string> names = rules_names;
    for (const std::string &header : lines.headers) {
        std::ifstream in(header, std::ios::binary);
        if (!in)
            refuse("cannot read " + header + ", a header the rules file's code includes");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const Finding hidden = hidden_from_view(text);
        if (!hidden.what.empty())
            refuse(header + ", a header the rules file's code includes, holds " + hidden.what + ": " + hidden.why);
        for (const Token &t : lex(text))
            if (t.kind == Token::word)
                names.insert(t.text);
    }
    check_pragma_macros(lines, names, refuse);
    View view = macros_at_yylex(lines, flex_names, action_names, refuse);
    check_user_code(lines, refuse);
    return view;
}

} // namespace proof
