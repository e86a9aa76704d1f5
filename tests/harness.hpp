// Runs listfilter as a user does: in a fresh directory that holds (or lacks)
// an "error.log", as a child process, with its standard output and error
// captured byte for byte.  Shared by the case table and the differential test.
#pragma once

#include <string>
#include <vector>

namespace harness {

// What "error.log" is when the program starts.
enum class Listing { file, missing, directory };

// Where the program's standard output goes.
enum class Output { pipe, full_device, closed };

struct Run {
    std::string out;
    std::string err;
    int status = -1;     // exit status, or -1 when it did not exit normally
    std::string failure; // why it did not: a signal, a hang, a start failure
};

// The command that starts the program: a launcher prefix (empty for a
// native build, e.g. a wine binary for a Windows one) and the program itself.
struct Command {
    std::vector<std::string> launcher;
    std::string program;
};

Run run(const Command &command, Listing listing, const std::string &input,
        const std::vector<std::string> &args = {}, Output output = Output::pipe);

// PATH made absolute (the program runs in another directory); a bare name
// is left to be found on PATH.
std::string absolute(const std::string &path);

// Reads "--program P --launcher L ..." from the front of argv; returns the
// index of the first argument it did not take.
int parse_command(int argc, char **argv, Command &command);

// Bytes written so a reader can see them: a space is "·", CR LF FF TAB NUL
// are {CR} {LF} {FF} {TAB} {NUL}, other bytes outside printable ASCII {xHH}.
std::string show(const std::string &bytes);

// A one-line account of where two byte strings first differ.
std::string first_difference(const std::string &expected, const std::string &actual);

} // namespace harness
