// Holds listfilter to the reference scanner (the plain rule table) on
// generated listings: the same stdout bytes and exit status for each.
//
//   differential --program LISTFILTER [--launcher WORD]... REFERENCE SEED COUNT
//   differential --program LISTFILTER [--launcher WORD]... REFERENCE long
//   differential --program LISTFILTER [--launcher WORD]... REFERENCE cuts
//
// With SEED and COUNT it runs COUNT random inputs drawn from SEED, built from
// the pieces the rules care about (spaces, CR, LF, fragments of the page
// separator, NUL, 0xFF) and cut off at any point.  With "long" it runs the
// long inputs: a multi-megabyte line and long runs of each special byte.
// With "cuts" it runs a two-page listing cut off after each of its bytes.
// A failing input is saved as differential-failure-SEED.log (or -long, -cuts)
// for replay.
#include "harness.hpp"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "splitmix.hpp"
#include <vector>

namespace {

const std::string separator = "    \r\n    \r\n    PAGE";

using Random = SplitMix;

// One piece of a listing, chosen with a bias toward what the rules match.
std::string piece(Random &random)
{
    switch (random.below(16)) {
    case 0: return " ";
    case 1: return "    ";
    case 2: return std::string(1 + random.below(12), ' ');
    case 3: return "\r";
    case 4: return "\n";
    case 5: return "\r\n";
    case 6: return separator;
    case 7: return separator.substr(0, 1 + random.below(separator.size()));
    case 8: return "    \r\n";
    case 9: return std::string(1, "PAGEX"[random.below(5)]);
    case 10: return std::string(1, '\0');
    case 11: return "\xFF";
    case 12: return std::string(1, static_cast<char>(random.below(256)));
    case 13: return std::string(1 + random.below(300), "abc"[random.below(3)]);
    default: return "word";
    }
}

std::string random_listing(Random &random)
{
    std::string input;
    switch (random.below(4)) {
    case 0: input = "h1\r\nh2\r\nh3\r\nh4\r\nh5\r\nh6\r\n"; break;
    case 1: input = std::string(random.below(8), '\n'); break;
    default: break; // the header comes from the pieces themselves
    }
    size_t pieces = random.below(4) == 0 ? random.below(400) : random.below(60);
    while (pieces-- > 0)
        input += piece(random);
    if (random.below(3) == 0 && !input.empty())
        input.resize(random.below(input.size() + 1));
    return input;
}

std::string repeat(const std::string &unit, size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += unit;
    text.resize(bytes);
    return text;
}

std::vector<std::string> long_inputs()
{
    const std::string header = "h1\r\nh2\r\nh3\r\nh4\r\nh5\r\nh6\r\n";
    const size_t big = 3u << 20;
    std::vector<std::string> inputs;
    inputs.push_back(header + "    " + repeat("a field   another field    ", big) + "\r\n");
    inputs.push_back(header + repeat("x", big));
    const std::vector<std::string> runs = {" ", "\r", "\n", "\r\n", "\n\r", "    \r\n",
                                           std::string(1, '\0'), "\xFF", "\r\r\n",
                                           "    \r\n    \r\n    PAGX\r\n"};
    for (const std::string &unit : runs) {
        inputs.push_back(header + repeat(unit, big / 3));
        inputs.push_back(header + "x" + repeat(unit, big / 3) + "y");
    }
    inputs.push_back(header + repeat(separator + "\r\n", big / 3));
    inputs.push_back(header + repeat("    " + separator, big / 3));
    inputs.push_back(repeat("no line feed here ", big)); // all header
    return inputs;
}

// A short listing with every construct in it, to be cut at each byte.
std::vector<std::string> cut_inputs()
{
    const std::string listing = "h1\r\nh2\r\nh3\r\nh4\r\nh5\r\nh6\r\n"
                                "    a  b    \r\n        c\r"
                                "    d\n" + separator + "  2\r\n"
                                "x    " + separator.substr(4) + "\r\n"
                                "    " + separator.substr(0, 15) + "\r\n    end";
    std::vector<std::string> inputs;
    for (size_t n = 0; n <= listing.size(); ++n)
        inputs.push_back(listing.substr(0, n));
    return inputs;
}

// A failing input is saved in SAVE_AS; each run (a seed, long, cuts) has its
// own, since CTest runs them side by side in one directory.
bool same(const harness::Command &program, const harness::Command &reference, const std::string &input,
          const std::string &label, const std::string &save_as)
{
    harness::Run want = harness::run(reference, harness::Listing::file, input);
    harness::Run got = harness::run(program, harness::Listing::file, input);
    if (want.out == got.out && want.status == got.status && got.failure.empty())
        return true;
    std::ofstream(save_as, std::ios::binary) << input;
    std::cout << "FAIL " << label << ": input of " << input.size() << " bytes saved as " << save_as
              << "\n";
    if (input.size() <= 2000)
        std::cout << "  input: " << harness::show(input) << "\n";
    if (!got.failure.empty())
        std::cout << "  listfilter did not exit: " << got.failure << "\n";
    if (want.status != got.status)
        std::cout << "  exit status " << got.status << ", reference " << want.status << "\n";
    if (want.out != got.out)
        std::cout << "  stdout: " << harness::first_difference(want.out, got.out) << "\n";
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        harness::Command program;
        int next = harness::parse_command(argc, argv, program);
        if (argc - next < 2)
            throw std::runtime_error("usage: differential --program P [--launcher W]... REFERENCE "
                                     "(SEED COUNT | long | cuts)");
        harness::Command reference{{}, harness::absolute(argv[next])};
        int passed = 0, failed = 0;
        auto tally = [&](bool ok) { ok ? ++passed : ++failed; };
        std::string mode = argv[next + 1];
        std::string save_as = "differential-failure-" + mode + ".log";
        if (mode == "long" || mode == "cuts") {
            int n = 0;
            for (const std::string &input : mode == "long" ? long_inputs() : cut_inputs())
                tally(same(program, reference, input, mode + " input " + std::to_string(n++), save_as));
        } else {
            if (argc - next < 3)
                throw std::runtime_error("a SEED needs a COUNT");
            uint64_t seed = std::stoull(argv[next + 1]);
            int count = std::stoi(argv[next + 2]);
            Random random{seed};
            for (int i = 0; i < count && failed < 5; ++i)
                tally(same(program, reference, random_listing(random),
                           "seed " + std::to_string(seed) + " input " + std::to_string(i), save_as));
        }
        std::cout << passed << " passed, " << failed << " failed\n";
        return failed == 0 ? 0 : 1;
    } catch (const std::exception &e) {
        std::cerr << "differential: " << e.what() << "\n";
        return 2;
    }
}
