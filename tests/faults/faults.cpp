// listfilter with a fault injected at its system calls (fault_shim, preloaded):
//
//   faults --program LISTFILTER REFERENCE SHIM RULES KIND
//
// RULES is the program's rules file, which gives the longest match and the
// input block (common/rules.hpp).  KIND is one of
//   write-fails-once        a write to standard output fails, and the ones after
//                           it would work: the program stops at once, status 2,
//                           and what reached the output is a prefix of the
//                           conversion (no hole where the failed write was)
//   write-short-then-fails  the same after a write that took half its bytes
//   read-interrupted        a read of error.log is cut short and the next one
//                           interrupted: the whole conversion, status 0
//   read-fails              a read fails for good: flex's message, status 2,
//                           and a prefix of the conversion
//   read-interrupted-at-once  a read is interrupted before it gets a byte: the
//                           whole conversion, status 0
//   read-short-then-fails   a read cut short, then one that fails: as read-fails
//   write-sizes             no fault: each write holds at most an input block
//                           and the match carried over from the block before
//                           it, so at most the block and the longest match;
//                           none holds nothing, and there are at most one
//                           for each block read and one more at the end
// The conversion is the reference scanner's output, which must be one
// (common/oracle.hpp).  Each KIND is tried on a listing of many pages, on one
// long line (a block's output is then as large as the block), and on a
// listing of a few lines, read whole by the first read; on each, the fault
// hits the first call of its kind, the second, the one halfway and the last:
// the last write the program makes, or the read that meets the end.  Where
// those fall is counted in a run without a fault, so what is checked does not
// depend on the size of the program's blocks or on when it happens to flush;
// calls that fall together are tried once, under all their names.  At the
// read that meets the end, a read cut short gives nothing more, and the
// program reads no further: the fault meant for the next read never comes,
// and the conversion is whole.
//
// A failed read loses none of the bytes read before it: the output holds the
// conversion of all of them but the one match the failure left unfinished
// (see least_output).
#include "harness.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "listings.hpp"
#include "oracle.hpp"
#include "rules.hpp"
#include "tally.hpp"

namespace {

std::string read_all(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool is_write_fault(const std::string &kind) { return kind.compare(0, 6, "write-") == 0; }

struct Expect {
    int status;
    std::string err;
    bool whole;         // the whole conversion, or a prefix of it
    std::string report; // the faults the shim says it injected
};

const std::string write_error = "Erreur d'ecriture de la sortie\n";
const std::string read_error = "input in flex scanner failed\n";

// What each KIND gives.
const std::map<std::string, Expect> kinds = {
    {"write-fails-once", {2, write_error, false, "write failed\n"}},
    {"write-short-then-fails", {2, write_error, false, "write cut short\nwrite failed\n"}},
    {"read-interrupted", {0, "", true, "read cut short\nread interrupted\n"}},
    {"read-fails", {2, read_error, false, "read failed\n"}},
    {"read-interrupted-at-once", {0, "", true, "read interrupted\n"}},
    {"read-short-then-fails", {2, read_error, false, "read cut short\nread failed\n"}},
};

// What KIND gives; AT_END: at the read that meets the end of error.log,
// where a read cut short gives nothing more and the program reads no further.
Expect expected(const std::string &kind, bool at_end)
{
    auto found = kinds.find(kind);
    if (found == kinds.end())
        throw std::runtime_error("unknown fault " + kind);
    if (at_end && (kind == "read-interrupted" || kind == "read-short-then-fails"))
        return {0, "", true, "read cut short\n"};
    return found->second;
}

struct Shim {
    std::string path;
    std::string report; // where it writes its lines
};

// Whether the loader reads FOLDER, in LD_LIBRARY_PATH, as another path:
// it splits that variable at colons and semicolons, and replaces $ORIGIN,
// $LIB and $PLATFORM (or ${ORIGIN} and the like) with paths of its own.
// Any other $ it leaves as it is, so a folder such as "d$ollar" is read
// as written.  (Any name that begins with one of those three is refused,
// which is more than the loader replaces, and harmless.)
bool loader_rewrites(const std::string &folder)
{
    if (folder.find_first_of(":;") != std::string::npos)
        return true;
    for (size_t at = folder.find('$'); at != std::string::npos; at = folder.find('$', at + 1)) {
        size_t name = at + 1 + (folder.compare(at + 1, 1, "{") == 0);
        for (const std::string token : {"ORIGIN", "LIB", "PLATFORM"})
            if (folder.compare(name, token.size(), token) == 0)
                return true;
    }
    return false;
}

// PROGRAM with the shim preloaded, set to SETTING (KIND:N).  The loader
// splits LD_PRELOAD at spaces and colons, and no quoting keeps a path
// with a space whole: it is given the shim's name alone, which it looks
// for in LD_LIBRARY_PATH, the shim's folder.
harness::Command with_shim(const harness::Command &program, const Shim &shim,
                           const std::string &setting)
{
    size_t slash = shim.path.rfind('/');
    std::string folder = shim.path.substr(0, slash), name = shim.path.substr(slash + 1);
    if (loader_rewrites(folder) || name.find_first_of(" \t:$") != std::string::npos)
        throw std::runtime_error("cannot preload " + shim.path +
                                 ": the loader would read its folder (one of :; or $ORIGIN, $LIB or"
                                 " $PLATFORM in it) or its name (a blank, a colon or a $) as another");
    harness::Command faulty = program;
    const char *asan = std::getenv("ASAN_OPTIONS");
    faulty.environment = {
        "LD_LIBRARY_PATH=" + folder,
        "LD_PRELOAD=" + name,
        "LISTFILTER_FAULT=" + setting,
        "LISTFILTER_FAULT_REPORT=" + shim.report,
        // The shim is not the sanitizer runtime and comes first; the leak
        // check's thread blocks SIGSYS, which a trapped call would then
        // turn into the end of the process.
        std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0:detect_leaks=0",
    };
    return faulty;
}

// Runs PROGRAM on INPUT under the shim set to SETTING; returns the run, and
// the shim's report in REPORT.
harness::Run run_with_shim(const harness::Command &program, const Shim &shim,
                           const std::string &setting, const std::string &input,
                           std::string &report)
{
    std::remove(shim.report.c_str());
    harness::Run run = harness::run(with_shim(program, shim, setting), input);
    report = read_all(shim.report);
    std::remove(shim.report.c_str());
    return run;
}

// The result of each write to standard output (WHAT "write") or each read
// of error.log ("read") in a run without a fault, in order.
std::vector<long> clean_calls(const harness::Command &program, const Shim &shim,
                              const std::string &what, const std::string &input)
{
    std::string report;
    harness::Run run = run_with_shim(program, shim, "count-" + what + "s:0", input, report);
    if (!harness::exit_fault(run, 0).empty())
        throw std::runtime_error("without a fault: " + harness::exit_fault(run, 0));
    std::vector<long> results;
    std::istringstream lines(report);
    for (std::string word; lines >> word;) {
        long result;
        if (word != what || !(lines >> result))
            throw std::runtime_error("the shim's count reads \"" + harness::show(report) + "\"");
        results.push_back(result);
    }
    return results;
}

// Takes the shim's "delivered N" line out of REPORT: the bytes of error.log
// the reads gave before one failed, or -1 when no read failed.
long take_delivered(std::string &report)
{
    size_t at = report.find("delivered ");
    if (at == std::string::npos)
        return -1;
    size_t end = report.find('\n', at);
    long delivered = std::stol(report.substr(at + 10, end - at - 10));
    report.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    return delivered;
}

// The least the output may hold after a read failed when DELIVERED bytes of
// INPUT had come in: the conversion of all of them but the last
// LONGEST_MATCH, the longest text one match of the rules can take.  The
// failure leaves one match unfinished; everything before it was matched,
// and its output written.
size_t least_output(const harness::Command &reference, const std::string &input, long delivered,
                    long longest_match)
{
    if (delivered <= longest_match)
        return 0;
    const std::string prefix = input.substr(0, delivered - longest_match);
    harness::Run least = harness::run(reference, prefix);
    if (std::string fault = oracle::run_fault(prefix, least); !fault.empty())
        throw std::runtime_error("the reference failed on a prefix of the input: " + fault);
    return least.out.size();
}

// Where a fault is put: which call of its kind (a write to standard output,
// a read of error.log) it hits, and what that call is in the run.
struct Position {
    long call;
    std::string name;
    bool at_end = false; // the read that meets the end of error.log
};

std::vector<Position> positions(const harness::Command &program, const Shim &shim,
                                const std::string &kind, const std::string &input)
{
    bool writes = is_write_fault(kind);
    long last;
    if (writes) {
        last = static_cast<long>(clean_calls(program, shim, "write", input).size());
        if (last == 0)
            throw std::runtime_error("the program writes nothing on the input");
    } else {
        std::vector<long> reads = clean_calls(program, shim, "read", input);
        size_t end = 0;
        while (end < reads.size() && reads[end] != 0)
            ++end;
        if (end == 0 || end == reads.size())
            throw std::runtime_error("without a fault, the reads do not give the input and then its end");
        last = static_cast<long>(end) + 1;
    }
    std::vector<Position> chosen;
    auto add = [&](long call, const std::string &name) {
        if (call > last)
            return;
        for (Position &position : chosen)
            if (position.call == call) {
                position.name += " and " + name;
                return;
            }
        chosen.push_back({call, name, !writes && call == last});
    };
    std::string call = writes ? "write" : "read";
    add(1, "the first " + call);
    add(2, "the second " + call);
    add((last + 1) / 2, "the " + call + " halfway");
    add(last, writes ? "the last write" : "the read that meets the end");
    return chosen;
}

bool try_fault(Tally &tally, const harness::Command &program, const harness::Command &reference,
               const Shim &shim, long longest_match, const std::string &kind,
               const std::string &name, const std::string &input, const Position &position)
{
    Expect expect = expected(kind, position.at_end);
    harness::Run want = harness::run(reference, input);
    if (std::string fault = oracle::run_fault(input, want); !fault.empty())
        throw std::runtime_error("the reference failed on " + name + ": " + fault);

    std::string injected;
    harness::Run got = run_with_shim(program, shim, kind + ":" + std::to_string(position.call),
                                     input, injected);
    long delivered = take_delivered(injected);

    std::vector<std::string> faults;
    if (std::string fault = harness::exit_fault(got, expect.status); !fault.empty())
        faults.push_back(fault);
    if (got.err != expect.err)
        faults.push_back("stderr: " + harness::first_difference(expect.err, got.err));
    if (injected != expect.report)
        faults.push_back("the shim injected \"" + harness::show(injected) + "\", expected \"" +
                         harness::show(expect.report) + "\"");
    if (expect.whole && got.out != want.out)
        faults.push_back("stdout: " + harness::first_difference(want.out, got.out));
    if (!expect.whole && want.out.compare(0, got.out.size(), got.out) != 0)
        faults.push_back("stdout is not a prefix of the conversion: " +
                         harness::first_difference(want.out.substr(0, got.out.size()), got.out));
    if (!expect.whole && got.out.size() >= want.out.size())
        faults.push_back("stdout is the whole conversion, though a call failed");
    std::string least;
    if (delivered >= 0) {
        size_t at_least = least_output(reference, input, delivered, longest_match);
        least = " (at least " + std::to_string(at_least) + ", from " + std::to_string(delivered) +
                " bytes read)";
        if (got.out.size() < at_least)
            faults.push_back("stdout lost bytes that were read before the failed read: " +
                             std::to_string(got.out.size()) + " bytes, less than the " +
                             std::to_string(at_least) + " of the conversion of the " +
                             std::to_string(delivered) + " bytes read but the last match's");
    }

    return tally.check(kind + " at " + position.name + " on " + name + ": " +
                           std::to_string(got.out.size()) + " of " + std::to_string(want.out.size()) +
                           " bytes out" + least,
                       faults);
}

// write-sizes: the size of each write the program makes on INPUT, without a
// fault, against BOUND, and their count against the BLOCK-byte blocks INPUT
// is read in.
bool check_write_sizes(Tally &tally, const harness::Command &program, const Shim &shim,
                       long bound, long block, const std::string &name, const std::string &input)
{
    std::vector<long> writes = clean_calls(program, shim, "write", input);
    long largest = writes.empty() ? 0 : *std::max_element(writes.begin(), writes.end());
    long most = (static_cast<long>(input.size()) + block - 1) / block + 1;
    std::vector<std::string> faults;
    if (largest > bound)
        faults.push_back("a write of " + std::to_string(largest) + " bytes, more than " +
                         std::to_string(bound));
    if (std::find(writes.begin(), writes.end(), 0) != writes.end())
        faults.push_back("a write of no bytes");
    if (static_cast<long>(writes.size()) > most)
        faults.push_back(std::to_string(writes.size()) + " writes, more than one for each block read and "
                         "one at the end (" + std::to_string(most) + ")");
    return tally.check("the writes on " + name + ": " + std::to_string(writes.size()) + " (at most " +
                           std::to_string(most) + "), the largest " + std::to_string(largest) +
                           " bytes, at most " + std::to_string(bound),
                       faults);
}

} // namespace

int main(int argc, char **argv)
{
    try {
        harness::Command program;
        int next = harness::parse_command(argc, argv, program);
        if (argc - next != 4)
            throw std::runtime_error("usage: faults --program P REFERENCE SHIM RULES KIND");
        harness::Command reference;
        reference.program = harness::absolute(argv[next]);
        std::string rules = rules::read(argv[next + 2]);
        long longest_match = rules::longest_match(rules);
        std::string kind = argv[next + 3];
        if (kind != "write-sizes")
            expected(kind, false);
        char here[4096];
        if (getcwd(here, sizeof here) == nullptr)
            throw std::runtime_error("getcwd failed");
        Shim shim{harness::absolute(argv[next + 1]), std::string(here) + "/faults-" + kind + ".report"};

        const std::vector<std::pair<std::string, std::string>> inputs = {
            {"a listing of pages", listings::pages(3u << 20)},
            {"one long line", listings::one_line(3u << 20)},
            {"a few lines", listings::pages(1000)},
        };
        Tally tally;
        for (const auto &[name, input] : inputs) {
            if (kind == "write-sizes") {
                long block = rules::read_block_size(rules);
                check_write_sizes(tally, program, shim, block + longest_match, block, name, input);
                continue;
            }
            for (const Position &position : positions(program, shim, kind, input))
                try_fault(tally, program, reference, shim, longest_match, kind, name, input, position);
        }
        return tally.close();
    } catch (const std::exception &e) {
        std::cerr << "faults: " << e.what() << "\n";
        return 2;
    }
}
