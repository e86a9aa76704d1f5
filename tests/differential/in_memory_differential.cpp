// Holds listfilter's scanner to the reference scanner (the plain rule table)
// in memory, both compiled into this program, so that a run covers millions
// of inputs: the same output bytes for each.
//
//   in_memory_differential sweep RULES
//   in_memory_differential random SEED COUNT
//
// "sweep" puts runs of each unit that a rule takes in bulk at every length
// around each repeat count written in RULES (n-1, n, n+1, 2n-1, 2n, 2n+1)
// and at a few thousand, after each context that changes what follows and
// before each next byte class: random inputs almost never reach a rule's
// bound, and that is where a bulk rule goes wrong.  The counts come from the
// rules file itself, so the sweep follows the file when a bound changes.
// Every byte value also stands alone in each context.
// "random" runs COUNT random listings drawn from SEED.
//
// A failing input is saved as in-memory-failure-MODE.log for replay.
//
// The reference's output on every input must be a conversion of the listing
// (common/oracle.hpp), and a run stops with status 2 unless the reference
// converts a listing of pages first: two scanners that both write nothing
// do not pass by agreeing.
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "differences.hpp"
#include "harness.hpp"
#include "in_memory.hpp"
#include "listings.hpp"
#include "oracle.hpp"

namespace {

using listings::header;
using listings::separator;

// Both scanners on INPUT, counted by whether they agree.
void compare(Differences &differences, const std::string &input)
{
    std::string want = reference_output(input);
    std::string got = listfilter_output(input);
    std::vector<std::string> faults;
    if (std::string fault = oracle::output_fault(input, want); !fault.empty())
        faults.push_back("the reference is wrong: " + fault);
    if (want != got)
        faults.push_back("output: " + harness::first_difference(want, got));
    differences.check(input, faults);
}

// Stops the run unless the reference scanner converts the probe listing.
void check_reference()
{
    const std::string listing = oracle::probe();
    if (std::string fault = oracle::output_fault(listing, reference_output(listing)); !fault.empty())
        throw std::runtime_error("the reference scanner does not convert a listing of pages: " +
                                 fault + "; nothing is compared with it");
}

// Every repeat count ({n} or {m,n}) written in the rules file.
std::set<long> repeat_counts(const std::string &rules_path)
{
    std::ifstream file(rules_path);
    if (!file)
        throw std::runtime_error("cannot read " + rules_path);
    std::string rules((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::set<long> counts;
    const std::regex repeat(R"(\{([0-9]+)(,([0-9]+))?\})");
    for (auto m = std::sregex_iterator(rules.begin(), rules.end(), repeat);
         m != std::sregex_iterator(); ++m) {
        counts.insert(std::stol((*m)[1]));
        if ((*m)[3].matched)
            counts.insert(std::stol((*m)[3]));
    }
    if (counts.size() < 2)
        throw std::runtime_error(rules_path + " holds no repeat counts: is it the rules file?");
    return counts;
}

// The lengths a run is tried at: short ones, around each count and its
// double, and a few thousand.
std::set<long> run_lengths(const std::set<long> &counts)
{
    std::set<long> lengths = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1000, 3001};
    for (long n : counts)
        for (long length : {n - 1, n, n + 1, 2 * n - 1, 2 * n, 2 * n + 1})
            if (length >= 0)
                lengths.insert(length);
    return lengths;
}

std::string times(const std::string &unit, long n)
{
    std::string run;
    for (long i = 0; i < n; ++i)
        run += unit;
    return run;
}

const std::string nul(1, '\0');

// What a rule takes in bulk.
const std::vector<std::string> units = {
    " ", "\r", "\n", "\r\n", "\n\r", "\r\r\n", "x", "a ", "x   ", "    ", "    \r\n",
    "    x\r\n", nul, "\xFF", separator, separator + "\r\n",
};

// What stands before a run: each changes how the run is taken.
const std::vector<std::string> contexts = {
    "",            // a line start
    "abc",         // mid-line text
    "    ",        // a margin
    "x    ",       // four spaces mid-line
    "     ",       // five spaces at a line start
    "x     ",      // five spaces mid-line
    "a\r",         // a lone CR: no line start
    "a\r\n",       // CR LF: a line start
    separator,     // the text after PAGE
    nul,
    "    \r\n",    // a separator's first line
    "    \r\n    \r\n", // and its second
};

// What comes after a run.
const std::vector<std::string> nexts = {
    "", "\n", "\r", "\r\n", " ", "    ", "x", "P", "PAGE", separator, "\xFF", nul, "    \r\n",
};

int sweep(const std::string &rules_path)
{
    Differences differences("sweep", "in-memory-failure-sweep.log");
    const std::set<long> lengths = run_lengths(repeat_counts(rules_path));
    for (const std::string &unit : units)
        for (long n : lengths) {
            std::string run = times(unit, n);
            for (const std::string &before : contexts)
                for (const std::string &after : nexts)
                    compare(differences, header + before + run + after);
            // the same run inside the header's last line
            compare(differences, header.substr(0, 20) + run + "\r\n    x");
        }
    // Every byte value, alone and three times over, in every context and
    // before every next byte class: a table that reads past its end for
    // some byte class in some state shows it here, under the sanitizers.
    for (int value = 0; value < 256; ++value) {
        std::string byte(1, static_cast<char>(value));
        for (const std::string &before : contexts)
            for (const std::string &after : nexts) {
                compare(differences, header + before + byte + after);
                compare(differences, header + before + byte + byte + byte + after);
            }
    }
    // Spaces then text, and text then spaces: a text takes up to a count of
    // leading spaces, and gives back the spaces that end it.
    const std::vector<std::string> few_contexts = {"", "abc", "    "};
    const std::vector<std::string> few_nexts = {"", "\r\n", "\r", "\n", separator, "\r\r\n"};
    for (long spaces : lengths)
        for (long text : lengths) {
            if (spaces + text > 2000)
                continue;
            std::string leading = std::string(spaces, ' ') + std::string(text, 'x');
            std::string trailing = std::string(text, 'x') + std::string(spaces, ' ');
            for (const std::string &before : few_contexts)
                for (const std::string &after : few_nexts) {
                    compare(differences, header + before + leading + after);
                    compare(differences, header + before + trailing + after);
                }
        }
    return differences.close();
}

int random_inputs(uint64_t seed, long count)
{
    Differences differences("seed " + std::to_string(seed),
                            "in-memory-failure-" + std::to_string(seed) + ".log");
    SplitMix random{seed};
    for (long i = 0; i < count; ++i)
        compare(differences, listings::random_listing(random));
    return differences.close();
}

} // namespace

int main(int argc, char **argv)
{
    try {
        std::string mode = argc > 1 ? argv[1] : "";
        check_reference();
        if (mode == "sweep" && argc == 3)
            return sweep(argv[2]);
        if (mode == "random" && argc == 4)
            return random_inputs(std::stoull(argv[2]), std::stol(argv[3]));
        throw std::runtime_error("usage: in_memory_differential sweep RULES | random SEED COUNT");
    } catch (const std::exception &e) {
        std::cerr << "in_memory_differential: " << e.what() << "\n";
        return 2;
    }
}
