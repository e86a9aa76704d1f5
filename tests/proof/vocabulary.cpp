#include "vocabulary.hpp"

#include <map>

namespace proof {

namespace vocabulary {

const char *const home = "tests/proof/vocabulary.cpp";

namespace {

// The program's helpers, by the names the rules file gives them.
const std::string emit = "emit";           // emit("..."): the bytes; emit(p, n): n bytes of the match from p
const std::string text_line = "text_line"; // text_line(p, n): n - 1 bytes from p, then LF
const std::string line_ends = "line_ends"; // line_ends(n): n LF bytes
const std::string hand_out = "hand_out";   // the output block to standard output
const std::string spaces_given_back = "spaces_given_back"; // the spaces, up to four, that end the match

} // namespace

const char *const counter = "line_count";

const std::vector<Form> &statements()
{
    static const std::vector<Form> forms = {
        {"yyless($E)", Statement::yyless, Writes::either},
        {"yy_set_bol($E)", Statement::set_bol, Writes::either},
        {"BEGIN($C)", Statement::begin, Writes::either},
        {"BEGIN $C", Statement::begin, Writes::either},
        {"ECHO", Statement::echo, Writes::either},
        {emit + "($S)", Statement::literal, Writes::block},
        {emit + "($P, $E)", Statement::slice, Writes::block},
        {text_line + "($P, $E)", Statement::text_line, Writes::block},
        {line_ends + "($E)", Statement::line_ends, Writes::block},
        {"printf($Q)", Statement::literal, Writes::stdio},
        {"putchar($K)", Statement::literal, Writes::stdio},
        {"if (++" + std::string(counter) + " > $N) BEGIN($C)", Statement::counter, Writes::either},
        {"YY_FATAL_ERROR(\"flex scanner jammed\")", Statement::jam, Writes::either},
    };
    return forms;
}

const std::vector<Term> &terms()
{
    static const std::vector<Term> all = {{"yyleng", 'L'}, {spaces_given_back + "(yytext, yyleng)", 'S'}};
    return all;
}

std::string end_of_input(Writes writes)
{
    return writes == Writes::block ? hand_out + "(); yyterminate();" : "yyterminate();";
}

const std::vector<std::string> &block_echo()
{
    static const std::vector<std::string> all = {emit + "(yytext, static_cast<size_t>(yyleng))",
                                                 emit + "(yytext, yyleng)"};
    return all;
}

std::string counter_declaration()
{
    return "static int " + std::string(counter) + " = 0;";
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
