// Runs cases from the case table (cases.txt) against the program.
//
//   run_cases --program PATH [--launcher WORD]... [--platform windows|posix] TABLE [CASE]...
//
// With no CASE it runs them all, but for those that run only on another
// platform's build ("only posix").  A field written NAME.field
// (windows.status), after the plain one, replaces it when the program under
// test is NAME's build.  For the Windows build every LF of the expected
// standard error becomes CR LF, as its text mode writes it.  A failing case
// is reported with its line in the table and, for each stream that differs,
// where the expected bytes and the program's part.  Exits 0 when every case
// it ran passed.
#include "harness.hpp"
#include "listings.hpp"
#include "tally.hpp"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

struct Case {
    std::string name;
    int line = 0;
    std::string what;
    harness::Listing listing = harness::Listing::file;
    harness::Output output = harness::Output::pipe;
    std::vector<std::string> args;
    std::string in, out, err;
    std::string forever;               // an endless listing's repeated unit
    std::string after_eof;             // a terminal's bytes typed after the ^D
    std::string only;                  // the one platform the case runs on, if any
    bool check_listing = false;        // whether listing-after was given:
    std::string listing_after;         // error.log's bytes after the run
    int signal = 0;                    // the signal expected to end the program
    int status = 0;
    std::set<std::string> replaced; // fields this platform writes its own way
};

const std::map<std::string, std::string> named_bytes = {
    {"CR", "\r"}, {"LF", "\n"}, {"FF", "\f"}, {"TAB", "\t"}, {"NUL", std::string(1, '\0')},
    {"HDR", listings::header}, // the six header lines most cases begin with
};

int hex_byte(const std::string &token, size_t at)
{
    if (token.size() < at + 3 || token[at] != 'x')
        throw std::runtime_error("bad byte {" + token + "}");
    return std::stoi(token.substr(at + 1, 2), nullptr, 16);
}

// One {TOKEN}: a named byte or text, {xHH}, or a range {xHH-xHH}.
std::string expand(const std::string &token)
{
    auto named = named_bytes.find(token);
    if (named != named_bytes.end())
        return named->second;
    int first = hex_byte(token, 0);
    int last = first;
    if (token.size() == 7 && token[3] == '-')
        last = hex_byte(token, 4);
    else if (token.size() != 3)
        throw std::runtime_error("bad byte {" + token + "}");
    std::string bytes;
    for (int b = first; b <= last; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

// Decodes the table's byte notation: "·" is a space, {..} as in expand(),
// and {N*TEXT} is TEXT, itself in this notation, N times over.  Other
// printable ASCII stands for itself; a real space is an error, so every
// space in a case is one a reader can count.
std::string decode(const std::string &text)
{
    std::string bytes;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (text.compare(i, 2, "\u00B7") == 0) {
            bytes += ' ';
            i += 2;
        } else if (c == '{') {
            size_t close = i, depth = 0;
            do {
                if (text[close] == '{') ++depth;
                if (text[close] == '}') --depth;
            } while (depth > 0 && ++close < text.size());
            if (close == text.size())
                throw std::runtime_error("unclosed { in " + text);
            std::string token = text.substr(i + 1, close - i - 1);
            i = close + 1;
            size_t star = token.find('*');
            if (star != std::string::npos && star > 0 &&
                token.find_first_not_of("0123456789") == star) {
                std::string unit = decode(token.substr(star + 1));
                for (unsigned long n = std::stoul(token); n > 0; --n)
                    bytes += unit;
            } else {
                bytes += expand(token);
            }
        } else if (c > 0x20 && c < 0x7F && c != '}') {
            bytes += static_cast<char>(c);
            ++i;
        } else {
            throw std::runtime_error("write byte " + std::to_string(c) + " as {xHH} in " + text);
        }
    }
    return bytes;
}

const std::map<std::string, harness::Output> outputs = {
    {"full", harness::Output::full_device},
    {"closed", harness::Output::closed},
    {"append-listing", harness::Output::append_listing},
    {"truncate-listing", harness::Output::truncate_listing},
    {"other-file", harness::Output::other_file},
    {"reader-gone", harness::Output::reader_gone},
    {"reader-gone-sigpipe-ignored", harness::Output::reader_gone_sigpipe_ignored},
};

// A signal by name; "none" is an exit with a status.
int signal_number(const std::string &name)
{
    if (name == "none")
        return 0;
    if (name == "SIGPIPE")
        return SIGPIPE;
    throw std::runtime_error("unknown signal " + name);
}

// What the Windows program's standard error receives for BYTES: it stays in
// text mode there, so each LF the program writes reaches it as CR LF.
std::string text_mode(const std::string &bytes)
{
    std::string text;
    for (char c : bytes)
        text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return text;
}

std::vector<Case> read_table(const std::string &path, const std::string &platform)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::vector<Case> cases;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string key, value;
        words >> key;
        std::getline(words >> std::ws, value);
        size_t dot = key.find('.');
        bool replaces = dot != std::string::npos;
        if (replaces) {
            if (key.compare(0, dot, platform) != 0)
                continue;
            key.erase(0, dot + 1);
        }
        auto where = [&] { return path + ":" + std::to_string(number) + ": "; };
        if (key == "case") {
            cases.push_back(Case{});
            cases.back().name = value;
            cases.back().line = number;
            continue;
        }
        if (cases.empty())
            throw std::runtime_error(where() + "field before the first case");
        Case &c = cases.back();
        if (replaces && c.replaced.insert(key).second) {
            if (key == "err") c.err.clear();
            if (key == "out") c.out.clear();
            if (key == "listing-after") c.listing_after.clear();
        }
        try {
            if (key == "what") c.what += (c.what.empty() ? "" : " ") + value;
            else if (key == "in") c.in += decode(value);
            else if (key == "out") c.out += decode(value);
            else if (key == "err") c.err += decode(value);
            else if (key == "forever") c.forever += decode(value);
            else if (key == "after-eof") c.after_eof += decode(value);
            else if (key == "only") c.only = value;
            else if (key == "listing-after") {
                c.check_listing = true;
                c.listing_after += decode(value);
            } else if (key == "status") c.status = std::stoi(value);
            else if (key == "signal") c.signal = signal_number(value);
            else if (key == "args") {
                std::istringstream list(value);
                for (std::string arg; list >> arg;)
                    c.args.push_back(arg);
            } else if (key == "listing" && value == "missing") c.listing = harness::Listing::missing;
            else if (key == "listing" && value == "directory") c.listing = harness::Listing::directory;
            else if (key == "listing" && value == "endless") c.listing = harness::Listing::endless_pipe;
            else if (key == "listing" && value == "terminal") c.listing = harness::Listing::terminal;
            else if (key == "stdout" && outputs.count(value)) c.output = outputs.at(value);
            else throw std::runtime_error("unknown field");
        } catch (const std::exception &e) {
            throw std::runtime_error(where() + e.what() + " (" + line + ")");
        }
    }
    if (platform == "windows")
        for (Case &c : cases)
            c.err = text_mode(c.err);
    return cases;
}

// What is wrong with the program's run of case C: nothing when it passed.
std::vector<std::string> faults(const harness::Command &command, const Case &c)
{
    harness::Options options;
    options.listing = c.listing;
    options.args = c.args;
    options.output = c.output;
    options.after = c.listing == harness::Listing::terminal ? c.after_eof : c.forever;
    harness::Run got = harness::run(command, c.in, options);
    std::vector<std::string> faults;
    if (c.signal != 0 && got.signal != c.signal)
        faults.push_back("expected the program to end by signal " + std::to_string(c.signal) +
                         (got.failure.empty() ? ", it exited with status " + std::to_string(got.status)
                                              : ", " + got.failure));
    else if (c.signal != 0)
        ; // ended as expected: there is no exit status
    else if (std::string fault = harness::exit_fault(got, c.status); !fault.empty())
        faults.push_back(fault);
    if (got.out != c.out)
        faults.push_back("stdout: " + harness::first_difference(c.out, got.out));
    if (got.err != c.err)
        faults.push_back("stderr: " + harness::first_difference(c.err, got.err));
    if (c.check_listing && !got.listing_is_file)
        faults.push_back("error.log is no longer a file");
    else if (c.check_listing && got.listing_after != c.listing_after)
        faults.push_back("error.log afterwards: " +
                         harness::first_difference(c.listing_after, got.listing_after));
    return faults;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        harness::Command command;
        int next = harness::parse_command(argc, argv, command);
        std::string platform = command.windows ? "windows" : "posix";
        if (next >= argc)
            throw std::runtime_error("usage: run_cases --program PATH [--launcher WORD]... "
                                     "[--platform windows|posix] TABLE [CASE]...");
        std::vector<Case> cases = read_table(argv[next], platform);
        std::vector<std::string> wanted(argv + next + 1, argv + argc);

        Tally tally;
        for (const Case &c : cases) {
            bool named = false;
            for (const std::string &name : wanted)
                named = named || name == c.name;
            if (!named && !wanted.empty())
                continue;
            bool elsewhere = !c.only.empty() && c.only != platform;
            if (elsewhere && named)
                throw std::runtime_error("case " + c.name + " runs only on the " + c.only + " build");
            if (elsewhere)
                continue;
            tally.check(c.name + " (line " + std::to_string(c.line) + ")" +
                            (c.what.empty() ? "" : ": " + c.what),
                        faults(command, c));
        }
        if (tally.passed() + tally.failed() < static_cast<long>(wanted.size()))
            throw std::runtime_error("a named case is not in the table");
        return tally.close();
    } catch (const std::exception &e) {
        std::cerr << "run_cases: " << e.what() << "\n";
        return 2;
    }
}
