#include "vocabulary.hpp"

#include <algorithm>
#include <map>

namespace proof {

namespace vocabulary {

const char *const home = "tests/proof/vocabulary.cpp";

namespace {

// The program's helpers and its header counter, by the names the rules file
// gives them.  Each is a list: a rename in the rules file adds the new name
// here, and the proof's own rules file (fixture.l), which keeps the names
// it was written with, is proved as before.
const std::vector<std::string> emit = {"emit"};           // emit("..."): the bytes; emit(p, n): n bytes from p
const std::vector<std::string> text_line = {"text_line"}; // text_line(p, n): n - 1 bytes from p, then LF
const std::vector<std::string> line_ends = {"line_ends"}; // line_ends(n): n LF bytes
const std::vector<std::string> hand_out = {"hand_out"};   // the output block to standard output
const std::vector<std::string> spaces_given_back = {"spaces_given_back"}; // the spaces, up to four, that end the match
const std::vector<std::string> counters = {"line_count"}; // LF bytes seen in the header

} // namespace

const std::vector<Form> &statements()
{
    static const std::vector<Form> forms = [] {
        std::vector<Form> all = {
            {"yyless($E)", Statement::yyless, Writes::either},
            {"yy_set_bol($E)", Statement::set_bol, Writes::either},
            {"BEGIN($C)", Statement::begin, Writes::either},
            {"BEGIN $C", Statement::begin, Writes::either},
            {"ECHO", Statement::echo, Writes::either},
            {"printf($Q)", Statement::literal, Writes::stdio},
            {"putchar($K)", Statement::literal, Writes::stdio},
            {"YY_FATAL_ERROR(\"flex scanner jammed\")", Statement::jam, Writes::either},
        };
        for (const std::string &name : emit) {
            all.push_back({name + "($S)", Statement::literal, Writes::block});
            all.push_back({name + "($P, $E)", Statement::slice, Writes::block});
        }
        for (const std::string &name : text_line)
            all.push_back({name + "($P, $E)", Statement::text_line, Writes::block});
        for (const std::string &name : line_ends)
            all.push_back({name + "($E)", Statement::line_ends, Writes::block});
        for (const std::string &name : counters)
            all.push_back({"if (++" + name + " > $N) BEGIN($C)", Statement::counter, Writes::either});
        return all;
    }();
    return forms;
}

const std::vector<Term> &terms()
{
    static const std::vector<Term> all = [] {
        std::vector<Term> terms = {{"yyleng", 'L'}};
        for (const std::string &name : spaces_given_back)
            terms.push_back({name + "(yytext, yyleng)", 'S'});
        return terms;
    }();
    return all;
}

std::vector<std::string> end_of_input(Writes writes)
{
    if (writes != Writes::block)
        return {"yyterminate();"};
    std::vector<std::string> all;
    for (const std::string &name : hand_out)
        all.push_back(name + "(); yyterminate();");
    return all;
}

const std::vector<std::string> &block_echo()
{
    static const std::vector<std::string> all = [] {
        std::vector<std::string> echoes;
        for (const std::string &name : emit) {
            echoes.push_back(name + "(yytext, static_cast<size_t>(yyleng))");
            echoes.push_back(name + "(yytext, yyleng)");
        }
        return echoes;
    }();
    return all;
}

bool is_counter(const std::string &name)
{
    return std::find(counters.begin(), counters.end(), name) != counters.end();
}

std::string counter_declaration(const std::string &name)
{
    return "static int " + (name.empty() ? counters.front() : name) + " = 0;";
}

namespace {

bool match_from(const Tokens &pattern, size_t p, const Tokens &tokens, size_t i, size_t to,
                std::vector<Placeholder> &runs)
{
    if (p == pattern.size())
        return i == to;
    if (pattern[p].text != "$")
        return i < to && tokens[i].text == pattern[p].text && match_from(pattern, p + 1, tokens, i + 1, to, runs);
    // A placeholder: its run ends where the pattern's next token stands
    // outside the run's parentheses (or at TO, at the pattern's end).
    const size_t next = p + 2;
    int depth = 0;
    for (size_t j = i; j <= to; ++j) {
        bool ends = next == pattern.size() ? j == to : j < to && tokens[j].text == pattern[next].text;
        if (j > i && depth == 0 && ends) {
            runs.push_back({pattern[p + 1].text[0], i, j});
            if (match_from(pattern, next, tokens, j, to, runs))
                return true;
            runs.pop_back();
        }
        if (j == to)
            break;
        if (tokens[j].text == "(")
            ++depth;
        else if (tokens[j].text == ")" && --depth < 0)
            return false;
    }
    return false;
}

} // namespace

bool match(const Form &form, const Tokens &tokens, size_t from, size_t to, std::vector<Placeholder> &runs)
{
    static std::map<std::string, Tokens> patterns;
    auto it = patterns.find(form.pattern);
    if (it == patterns.end())
        it = patterns.emplace(form.pattern, lex(form.pattern)).first;
    runs.clear();
    return match_from(it->second, 0, tokens, from, to, runs);
}

} // namespace vocabulary

} // namespace proof
