// One generated scanner compiled into a test program and driven on strings:
// the input is a stream that reads from memory and standard output is, for
// the length of the scan, a stream that writes to memory.  The build compiles
// this file once for each scanner (listfilter's and the reference's), each
// generated under its own prefix, so both live in one process.
//
//   SCANNER_SOURCE     the generated scanner, as an #include operand
//   SCANNER_FUNCTION   the name of the function this file defines
//   SCANNER_COUNTER    the rules file's header counter, which a program
//                      starts at 0 (the build reads its name from the rules)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/types.h>

#include "in_memory.hpp"

// The scanner's own entry point is not called here: a test drives yylex.
// It is renamed after this file's function, so the two copies do not clash.
#define JOIN_NAMES(a, b) a##b
#define PROGRAM_MAIN(function) JOIN_NAMES(function, _program_main)
#define main PROGRAM_MAIN(SCANNER_FUNCTION)
#include SCANNER_SOURCE
#undef main

// Under a prefix the support library's yywrap is not the one the scanner
// calls: this one gives the same answer, no more input after the string.
extern "C" int yywrap(void)
{
    return 1;
}

namespace {

struct Source {
    const std::string *bytes;
    size_t at;
};

ssize_t read_source(void *cookie, char *buffer, size_t size)
{
    Source &source = *static_cast<Source *>(cookie);
    size_t n = std::min(size, source.bytes->size() - source.at);
    std::memcpy(buffer, source.bytes->data() + source.at, n);
    source.at += n;
    return static_cast<ssize_t>(n);
}

} // namespace

std::string SCANNER_FUNCTION(const std::string &input)
{
    Source source{&input, 0};
    FILE *in = fopencookie(&source, "rb", {read_source, nullptr, nullptr, nullptr});
    char *written = nullptr;
    size_t length = 0;
    FILE *out = open_memstream(&written, &length);
    if (in == nullptr || out == nullptr)
        std::abort();

    FILE *saved_stdout = stdout;
    stdout = out;
    SCANNER_COUNTER = 0;
    yyin = in;
    yylex();
    yylex_destroy(); // back to a scanner that has not started, for the next input
    stdout = saved_stdout;

    std::fclose(in);
    std::fclose(out);
    std::string result(written, length);
    std::free(written);
    return result;
}
