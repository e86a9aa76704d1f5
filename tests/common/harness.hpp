// Runs listfilter as a user does: in a fresh directory that holds (or lacks)
// an "error.log", as a child process, with its standard output and error
// captured byte for byte.  Shared by every test driver that starts it.
#pragma once

#include <string>
#include <vector>

namespace harness {

// What "error.log" is when the program starts.  An endless pipe is a named
// pipe that a generator the harness starts feeds with the input and then
// with a unit repeated without end, until the program stops reading.  A
// terminal is a symbolic link to the slave side of a pseudo-terminal the
// harness opens, on which the input is typed, then ^D, then more bytes
// (see Options below); it passes bytes as they are typed, CR included, but
// keeps at most 4095 bytes of a line before its LF, as a Linux terminal does.
enum class Listing { file, missing, directory, endless_pipe, terminal };

// Where the program's standard output goes: a pipe the harness reads, the
// full device, nowhere (closed), error.log itself opened for appending
// (">> error.log") or emptied first ("> error.log", as a shell does it),
// another file in the same directory, a file the test names (created or
// emptied, as "> PATH" does), or a pipe whose reader has gone, with SIGPIPE
// at its default (as from a shell) or ignored.
enum class Output { pipe, full_device, closed, append_listing, truncate_listing, other_file,
                    named_file, reader_gone, reader_gone_sigpipe_ignored };

struct Run {
    std::string out;     // what the program wrote; for a file, what it added to it
    std::string err;
    int status = -1;     // exit status, or -1 when it did not exit normally
    int signal = 0;      // the signal that ended it, if one did
    std::string failure; // why it did not exit: a signal, a hang, a start failure
    bool listing_is_file = false; // error.log is a file after the run, holding:
    std::string listing_after;
};

// The command that starts the program: a launcher prefix (empty for a
// program this machine runs, else e.g. wine for a Windows one or an emulator
// for a cross-built one) and the program itself.  Windows says which
// platform's program it is, apart from the launcher: a Windows program's
// output to a file goes through cmd (see run).  Environment holds
// NAME=VALUE settings added to the program's own.
struct Command {
    std::vector<std::string> launcher;
    std::string program;
    std::vector<std::string> environment = {};
    bool windows = false;
};

// How a run is set up, beyond the listing's bytes.  Every field has a
// default, so a caller names only the ones it changes:
//     harness::Options options;
//     options.output = harness::Output::named_file;
//     options.output_path = path;
//     harness::run(program, input, options);
struct Options {
    Listing listing = Listing::file; // what "error.log" is
    std::vector<std::string> args;   // the program's arguments
    Output output = Output::pipe;    // where its standard output goes
    std::string output_path;         // the file a named_file output goes to
    // What comes after the input: for an endless pipe, the unit it repeats
    // without end; for a terminal, the bytes typed after the ^D that ends
    // the input.  A terminal gets two more ^D after them, so that a program
    // that reads on past the first ^D ends too (its read that gets these
    // bytes stops at the first, and its next read gets the second) instead
    // of waiting for more.
    std::string after;
};

// Runs COMMAND with INPUT as the listing (its bytes for a file, what a
// pipe or a terminal gives first), set up as OPTIONS say.
Run run(const Command &command, const std::string &input, const Options &options = {});

// A fresh directory NAME.XXXXXX under TMPDIR (or /tmp); the caller removes it.
std::string make_temp_dir(const std::string &name);

// Throws WHAT with the system's account of errno.
[[noreturn]] void fail(const std::string &what);

// PATH made absolute (the program runs in another directory); a bare name
// is left to be found on PATH.
std::string absolute(const std::string &path);

// Reads "--program P --launcher L ... --platform windows|posix" (posix
// when not given) from the front of argv; returns the index of the first
// argument it did not take.  A Windows program needs a launcher.
int parse_command(int argc, char **argv, Command &command);

// Bytes written so a reader can see them: a space is "·", CR LF FF TAB NUL
// are {CR} {LF} {FF} {TAB} {NUL}, other bytes outside printable ASCII {xHH}.
std::string show(const std::string &bytes);

// A one-line account of where two byte strings first differ.
std::string first_difference(const std::string &expected, const std::string &actual);

// Why RUN is not an exit with STATUS ("" when it is): it did not exit, or
// it exited with another status, and then what it wrote on stderr.
std::string exit_fault(const Run &run, int status);

} // namespace harness
