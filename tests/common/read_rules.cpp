// What the tests read from a rules file (rules.hpp), for the readers' own
// tests: each RULES file's rules, the most bytes one match of each can
// take, the longest of them, the input block and the buffer
// (YY_READ_BUF_SIZE, YY_BUF_SIZE).  Fails unless every file gives the same
// answers as the first, and, with --longest, --block or --buffer, unless
// each gives N for it.
//
//   read_rules [--longest N] [--block N] [--buffer N] RULES...
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "rules.hpp"
#include "tally.hpp"

namespace {

struct Answers {
    std::vector<long> lengths;
    std::map<std::string, long> numbers; // longest, block, buffer

    std::string line() const
    {
        std::string text = "longest match " + std::to_string(numbers.at("longest")) + ", block " +
                           std::to_string(numbers.at("block")) + ", buffer " +
                           std::to_string(numbers.at("buffer")) + "; rule by rule:";
        for (long length : lengths)
            text += " " + std::to_string(length);
        return text;
    }
};

Answers read(const std::string &path)
{
    std::string text = rules::read(path);
    Answers answers;
    answers.lengths = rules::rule_lengths(text);
    answers.numbers["longest"] = rules::longest_match(text);
    answers.numbers["block"] = rules::read_block_size(text);
    answers.numbers["buffer"] = rules::defined_number(text, "YY_BUF_SIZE");
    return answers;
}

} // namespace

int main(int argc, char **argv)
{
    std::string path;
    try {
        std::map<std::string, long> wanted;
        int next = 1;
        for (; next + 1 < argc && std::string(argv[next]).compare(0, 2, "--") == 0; next += 2) {
            std::string name = std::string(argv[next]).substr(2);
            if (name != "longest" && name != "block" && name != "buffer")
                throw std::runtime_error("unknown option " + std::string(argv[next]));
            wanted[name] = std::stol(argv[next + 1]);
        }
        if (next >= argc)
            throw std::runtime_error("usage: read_rules [--longest N] [--block N] [--buffer N] RULES...");
        Tally tally;
        Answers first;
        for (int i = next; i < argc; ++i) {
            path = argv[i];
            Answers answers = read(path);
            std::vector<std::string> faults;
            if (i == next)
                first = answers;
            else if (answers.lengths != first.lengths || answers.numbers != first.numbers)
                faults.push_back("not what " + std::string(argv[next]) + " gives: " + first.line());
            for (const auto &[name, value] : wanted)
                if (answers.numbers[name] != value)
                    faults.push_back(name + " " + std::to_string(answers.numbers[name]) + ", expected " +
                                     std::to_string(value));
            tally.check(path + ": " + answers.line(), faults);
        }
        return tally.close();
    } catch (const std::exception &e) {
        std::cerr << "read_rules: " << path << (path.empty() ? "" : ": ") << e.what() << "\n";
        return 2;
    }
}
