// Holds listfilter to the reference scanner (the plain rule table) on
// generated listings: the same stdout bytes and exit status for each.
//
//   differential --program LISTFILTER [--launcher WORD]... [--reference-launcher WORD]...
//                REFERENCE (SEED COUNT | long | cuts)
//
// With SEED and COUNT it runs COUNT random inputs drawn from SEED, built from
// the pieces the rules care about (spaces, CR, LF, fragments of the page
// separator, NUL, 0xFF) and cut off at any point.  With "long" it runs the
// long inputs: a multi-megabyte line and long runs of each special byte.
// With "cuts" it runs a two-page listing cut off after each of its bytes.
// A failing input is saved as differential-failure-SEED.log (or -long, -cuts)
// for replay.  The reference runs under its own launcher, if any: the
// program under test may be another machine's (a Windows .exe under wine)
// where the reference is this build's, or both this build's, for a machine
// this one emulates.
//
// The reference is held to account too (common/oracle.hpp): on every input
// it must exit 0 and write a conversion of the listing, and every run
// begins with a listing of pages, which it must convert, else the run stops
// there with status 2.  So two programs that both fail, fail to start or
// write nothing do not pass by agreeing.
#include "harness.hpp"

#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "differences.hpp"
#include "listings.hpp"
#include "oracle.hpp"

namespace {

using listings::header;
using listings::repeat;
using listings::separator;

std::vector<std::string> long_inputs()
{
    const size_t big = 3u << 20;
    std::vector<std::string> inputs;
    inputs.push_back(listings::one_line(big));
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
    const std::string listing = header +
                                "    a  b    \r\n        c\r"
                                "    d\n" + separator + "  2\r\n"
                                "x    " + separator.substr(4) + "\r\n"
                                "    " + separator.substr(0, 15) + "\r\n    end";
    std::vector<std::string> inputs;
    for (size_t n = 0; n <= listing.size(); ++n)
        inputs.push_back(listing.substr(0, n));
    return inputs;
}

// Runs both programs on INPUT and counts whether they agree.
void compare(Differences &differences, const harness::Command &program,
             const harness::Command &reference, const std::string &input)
{
    harness::Run want = harness::run(reference, input);
    harness::Run got = harness::run(program, input);
    std::vector<std::string> faults;
    if (std::string fault = oracle::run_fault(input, want); !fault.empty())
        faults.push_back("the reference is wrong: " + fault);
    if (!got.failure.empty())
        faults.push_back("listfilter did not exit: " + got.failure);
    if (want.status != got.status)
        faults.push_back("exit status " + std::to_string(got.status) + ", reference " +
                         std::to_string(want.status));
    if (want.out != got.out)
        faults.push_back("stdout: " + harness::first_difference(want.out, got.out));
    if (want.err != got.err)
        faults.push_back("stderr: " + harness::first_difference(want.err, got.err));
    differences.check(input, faults);
}

// Stops the run unless REFERENCE converts the probe listing.
void check_reference(const harness::Command &reference)
{
    const std::string listing = oracle::probe();
    if (std::string fault = oracle::run_fault(listing, harness::run(reference, listing));
        !fault.empty())
        throw std::runtime_error("the reference " + reference.program +
                                 " does not convert a listing of pages: " + fault +
                                 "; nothing is compared with it");
}

} // namespace

int main(int argc, char **argv)
{
    try {
        harness::Command program;
        int next = harness::parse_command(argc, argv, program);
        harness::Command reference;
        for (; next + 1 < argc && std::string(argv[next]) == "--reference-launcher"; next += 2)
            reference.launcher.push_back(argv[next + 1]);
        if (argc - next < 2)
            throw std::runtime_error("usage: differential --program P [--launcher W]... "
                                     "[--reference-launcher W]... REFERENCE (SEED COUNT | long | cuts)");
        reference.program = harness::absolute(argv[next]);
        std::string mode = argv[next + 1];
        std::string save_as = "differential-failure-" + mode + ".log";
        check_reference(reference);
        if (mode == "long" || mode == "cuts") {
            Differences differences(mode, save_as);
            compare(differences, program, reference, oracle::probe());
            for (const std::string &input : mode == "long" ? long_inputs() : cut_inputs())
                compare(differences, program, reference, input);
            return differences.close();
        }
        if (argc - next < 3)
            throw std::runtime_error("a SEED needs a COUNT");
        uint64_t seed = std::stoull(argv[next + 1]);
        int count = std::stoi(argv[next + 2]);
        Differences differences("seed " + std::to_string(seed), save_as);
        SplitMix random{seed};
        compare(differences, program, reference, oracle::probe());
        // Each run starts two programs: past the failures shown, more tell nothing new.
        for (int i = 0; i < count && differences.failed() < Differences::shown; ++i)
            compare(differences, program, reference, listings::random_listing(random));
        return differences.close();
    } catch (const std::exception &e) {
        std::cerr << "differential: " << e.what() << "\n";
        return 2;
    }
}
