#include "harness.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace harness {

void fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string make_temp_dir(const std::string &name)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        fail("mkdtemp");
    return pattern;
}

namespace {

// A program that takes longer than this on one test input is hanging.
constexpr int time_limit_seconds = 120;

// Bytes written to FD in full, through short writes and interruptions;
// false when a write fails.
bool write_all(int fd, const std::string &bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0)
            done += static_cast<size_t>(n);
    }
    return true;
}

// A fresh directory under TMPDIR, removed with whatever the test put in it.
class TempDir {
public:
    TempDir() : path_(make_temp_dir("listfilter-test")) {}
    ~TempDir()
    {
        for (const char *name : {"/error.log", other_file}) {
            std::string path = path_ + name;
            if (unlink(path.c_str()) != 0)
                rmdir(path.c_str());
        }
        rmdir(path_.c_str());
    }
    // The file that Output::other_file sends the program's output to.
    static constexpr const char *other_file = "/out.txt";
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

void write_file(const std::string &path, const std::string &bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        fail("open " + path);
    if (!write_all(fd, bytes))
        fail("write " + path);
    close(fd);
}

// The whole of a file, or nothing when it is not a regular file.
bool read_file(const std::string &path, std::string &bytes)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        fail("open " + path);
    bytes.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("read " + path);
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// Makes error.log a named pipe and starts a process that writes INPUT into
// it, then FOREVER again and again, until the reader goes.  Returns its
// process id.
pid_t start_generator(const std::string &path, const std::string &input,
                      const std::string &forever)
{
    if (mkfifo(path.c_str(), 0644) != 0)
        fail("mkfifo " + path);
    std::string chunk;
    while (!forever.empty() && chunk.size() < 65536)
        chunk += forever;
    pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid != 0)
        return pid;
    // The reader's going away ends the feed with a failed write, not a signal.
    signal(SIGPIPE, SIG_IGN);
    int fd = open(path.c_str(), O_WRONLY); // waits for the program to open it
    if (write_all(fd, input))
        while (!chunk.empty() && write_all(fd, chunk)) {
        }
    _exit(0);
}

// The ^D that ends a read from a terminal in canonical mode.
constexpr char end_of_file = '\x04';

// A pseudo-terminal whose slave side error.log links to.  Its input is
// canonical, so that ^D (VEOF) ends a read as it does for a user at a
// terminal, and passes every other byte as typed: no CR or LF translation,
// no echo, no flow control, no signal or editing characters.  A typist
// process types INPUT, ^D, AFTER and two more ^D on the master side; the
// master stays open until the run is over, since closing it would hang up
// the slave and drop what was typed and not yet read.
class Terminal {
public:
    Terminal(const std::string &link, const std::string &input, const std::string &after)
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            fail("posix_openpt");
        const char *name = ptsname(master_);
        if (name == nullptr)
            fail("ptsname");
        int slave = open(name, O_RDWR | O_NOCTTY);
        termios settings;
        if (slave < 0 || tcgetattr(slave, &settings) != 0)
            fail(std::string("open ") + name);
        settings.c_iflag &= ~(ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | BRKINT | PARMRK | INPCK);
        settings.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
        settings.c_lflag |= ICANON;
        for (int special : {VERASE, VKILL, VEOL, VEOL2})
            settings.c_cc[special] = _POSIX_VDISABLE;
        settings.c_cc[VEOF] = end_of_file;
        if (tcsetattr(slave, TCSANOW, &settings) != 0)
            fail("tcsetattr");
        close(slave);
        if (symlink(name, link.c_str()) != 0)
            fail("symlink " + link);

        std::string typed = input + end_of_file + after + end_of_file + end_of_file;
        typist_ = fork();
        if (typist_ < 0)
            fail("fork");
        if (typist_ == 0) {
            write_all(master_, typed);
            _exit(0);
        }
    }
    ~Terminal()
    {
        // The typist may still wait for room when the program read less
        // than was typed.
        kill(typist_, SIGKILL);
        while (waitpid(typist_, nullptr, 0) < 0 && errno == EINTR) {
        }
        close(master_);
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

private:
    int master_ = -1;
    pid_t typist_ = -1;
};

// In the child: set up its streams and directory, then become the program.
[[noreturn]] void start_child(const std::string &dir, Output output, const std::string &output_path,
                              int out_fd, int err_fd, const std::vector<std::string> &argv,
                              const std::vector<std::string> &environment)
{
    int null_in = open("/dev/null", O_RDONLY);
    dup2(null_in, STDIN_FILENO);
    std::string listing = dir + "/error.log";
    int file = -1;
    switch (output) {
    case Output::pipe:
    case Output::reader_gone:
    case Output::reader_gone_sigpipe_ignored: dup2(out_fd, STDOUT_FILENO); break;
    case Output::closed: close(STDOUT_FILENO); break;
    case Output::full_device: file = open("/dev/full", O_WRONLY); break;
    case Output::append_listing: file = open(listing.c_str(), O_WRONLY | O_APPEND); break;
    case Output::truncate_listing: file = open(listing.c_str(), O_WRONLY | O_TRUNC); break;
    case Output::other_file:
        file = open((dir + TempDir::other_file).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        break;
    case Output::named_file:
        file = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0) {
            std::fprintf(stderr, "cannot open %s: %s\n", output_path.c_str(), std::strerror(errno));
            _exit(126);
        }
        break;
    }
    if (file >= 0)
        dup2(file, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    // The program starts as from a shell, where a reader that goes away
    // ends it, unless the case asks for SIGPIPE ignored.
    signal(SIGPIPE, output == Output::reader_gone_sigpipe_ignored ? SIG_IGN : SIG_DFL);
    for (const std::string &setting : environment)
        putenv(const_cast<char *>(setting.c_str()));
    for (int fd = 3; fd < 64; ++fd)
        close(fd);
    if (chdir(dir.c_str()) != 0)
        _exit(126);

    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
}

// Reads both pipes to their end (the program may fill either first) and
// stops the child if it runs past the time limit.
bool drain(int out_fd, int err_fd, Run &result)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(time_limit_seconds);
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open_count = (out_fd >= 0) + 1; // poll() passes over a negative fd
    char buffer[65536];
    while (open_count > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        int ready = poll(fds, 2, static_cast<int>(left));
        if (ready < 0 && errno != EINTR)
            fail("poll");
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    return true;
}

bool redirects_to_file(Output output)
{
    return output == Output::append_listing || output == Output::truncate_listing ||
           output == Output::other_file;
}

// A Windows user sends a Windows program's output to a file through cmd
// ("listfilter >> error.log"): cmd opens the file as Windows does, so the
// program sees a Windows file.  (A descriptor the harness opened would
// reach it as a handle with no Windows file identity under wine.)  cmd
// finds the program by its name on the PATH, where WINEPATH, added to
// SETTINGS, puts the program's folder (through wine's Z: drive): a path
// with a space would need quotes in cmd's line, and wine passes cmd a
// line with its quotes escaped as cmd does not read them.
std::string cmd_redirection(const std::string &program, const std::vector<std::string> &args,
                            Output output, std::vector<std::string> &settings)
{
    size_t slash = program.rfind('/');
    std::string folder = "Z:" + program.substr(0, slash), line = program.substr(slash + 1);
    if (folder.find(';') != std::string::npos || line.find_first_of(" \t\"&|<>^%()") != std::string::npos)
        throw std::runtime_error("cannot pass " + program + " to cmd: its folder holds a ; or its name "
                                 "a space or one of &|<>^%()\"");
    std::replace(folder.begin(), folder.end(), '/', '\\');
    settings.push_back("WINEPATH=" + folder);
    for (const std::string &arg : args)
        line += " " + arg;
    switch (output) {
    case Output::append_listing: return line + " >> error.log";
    case Output::truncate_listing: return line + " > error.log";
    default: return line + " > " + std::string(TempDir::other_file + 1);
    }
}

Run run_once(const Command &command, const std::string &input, const Options &options)
{
    TempDir dir;
    std::string listing_path = dir.path() + "/error.log";
    pid_t generator = -1;
    std::unique_ptr<Terminal> terminal;
    if (options.listing == Listing::file)
        write_file(listing_path, input);
    else if (options.listing == Listing::directory && mkdir(listing_path.c_str(), 0755) != 0)
        fail("mkdir " + listing_path);
    else if (options.listing == Listing::endless_pipe)
        generator = start_generator(listing_path, input, options.after);
    else if (options.listing == Listing::terminal)
        terminal = std::make_unique<Terminal>(listing_path, input, options.after);

    std::vector<std::string> argv = command.launcher;
    // What the harness sets up as the child's standard output: with cmd
    // making the redirection, cmd's own, an empty pipe.
    Output child_output = options.output;
    std::vector<std::string> environment = command.environment;
    if (command.windows && redirects_to_file(options.output)) {
        argv.insert(argv.end(), {"cmd", "/c", cmd_redirection(command.program, options.args,
                                                              options.output, environment)});
        child_output = Output::pipe;
    } else {
        argv.push_back(command.program);
        argv.insert(argv.end(), options.args.begin(), options.args.end());
    }

    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        fail("pipe");
    bool reader_gone =
        child_output == Output::reader_gone || child_output == Output::reader_gone_sigpipe_ignored;
    if (reader_gone)
        close(out_pipe[0]); // before the program starts: no reader at all
    pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0)
        start_child(dir.path(), child_output, options.output_path, out_pipe[1], err_pipe[1], argv,
                    environment);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (child_output != Output::pipe) {
        if (!reader_gone)
            close(out_pipe[0]);
        out_pipe[0] = -1;
    }

    Run result;
    bool finished = drain(out_pipe[0], err_pipe[0], result);
    if (!finished) {
        kill(pid, SIGKILL);
        result.failure = "no result within " + std::to_string(time_limit_seconds) + " s";
        for (int fd : {out_pipe[0], err_pipe[0]})
            close(fd);
    }
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0)
        if (errno != EINTR)
            fail("waitpid");
    if (WIFEXITED(wait_status))
        result.status = WEXITSTATUS(wait_status);
    else if (WIFSIGNALED(wait_status) && result.failure.empty()) {
        result.signal = WTERMSIG(wait_status);
        result.failure = std::string("killed by signal ") + strsignal(result.signal);
    }
    if (generator > 0) {
        kill(generator, SIGKILL);
        while (waitpid(generator, nullptr, 0) < 0)
            if (errno != EINTR)
                fail("waitpid");
    }

    result.listing_is_file = read_file(listing_path, result.listing_after);
    // Output to a file: what the program added to what the file held.
    std::string written;
    if (options.output == Output::other_file && read_file(dir.path() + TempDir::other_file, written))
        result.out = written;
    else if (options.output == Output::named_file && read_file(options.output_path, written))
        result.out = written;
    else if (options.output == Output::truncate_listing && result.listing_is_file)
        result.out = result.listing_after;
    else if (options.output == Output::append_listing && result.listing_is_file)
        result.out = result.listing_after.substr(std::min(input.size(), result.listing_after.size()));
    return result;
}

} // namespace

// Now and then, on a loaded machine, wine ends a run of a Windows program
// with status 1 before the program has written a byte or a message; the
// program itself never exits 1 without "Erreur d'ouverture du fichier".
// Such a run is wine's failure to start the program, and is made again,
// twice at most.
Run run(const Command &command, const std::string &input, const Options &options)
{
    Run result = run_once(command, input, options);
    for (int again = 0; again < 2 && command.windows && result.failure.empty() &&
                        result.status == 1 && result.out.empty() && result.err.empty();
         ++again) {
        std::fprintf(stderr, "harness: the launcher ended a run with status 1 and no output; "
                             "running it again\n");
        result = run_once(command, input, options);
    }
    return result;
}

std::string absolute(const std::string &path)
{
    if (path.find('/') == std::string::npos)
        return path; // a bare name is looked up on PATH
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr)
        fail("cannot find " + path);
    return resolved;
}

int parse_command(int argc, char **argv, Command &command)
{
    int i = 1;
    for (; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--program")
            command.program = absolute(argv[i + 1]);
        else if (flag == "--launcher")
            command.launcher.push_back(argv[i + 1]);
        else if (flag == "--platform") {
            const std::string platform = argv[i + 1];
            if (platform != "windows" && platform != "posix")
                throw std::runtime_error("unknown platform " + platform + ": windows or posix");
            command.windows = platform == "windows";
        } else
            break;
    }
    if (command.program.empty())
        throw std::runtime_error("usage: --program PATH [--launcher WORD]... "
                                 "[--platform windows|posix] ARGS");
    if (command.windows && command.launcher.empty())
        throw std::runtime_error("a Windows program runs here only under a launcher (--launcher wine)");
    return i;
}

std::string show(const std::string &bytes)
{
    static const char *const hex = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        switch (c) {
        case ' ': text += "\u00B7"; break;
        case '\r': text += "{CR}"; break;
        case '\n': text += "{LF}"; break;
        case '\f': text += "{FF}"; break;
        case '\t': text += "{TAB}"; break;
        case '\0': text += "{NUL}"; break;
        default:
            if (c > 0x20 && c < 0x7F && c != '{' && c != '}') {
                text += static_cast<char>(c);
            } else {
                text += "{x";
                text += hex[c >> 4];
                text += hex[c & 15];
                text += '}';
            }
        }
    }
    return text;
}

std::string exit_fault(const Run &run, int status)
{
    if (!run.failure.empty())
        return "the program did not exit: " + run.failure;
    if (run.status == status)
        return "";
    std::string fault = "exit status " + std::to_string(run.status) + ", expected " + std::to_string(status);
    // What a program that did not start, or its launcher, says of why.
    if (!run.err.empty())
        fault += "; on stderr: " + show(run.err.substr(0, 200)) + (run.err.size() > 200 ? "..." : "");
    return fault;
}

std::string first_difference(const std::string &expected, const std::string &actual)
{
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    size_t from = at > 24 ? at - 24 : 0;
    auto around = [&](const std::string &s) {
        return at <= s.size() ? show(s.substr(from, at - from)) + " | " + show(s.substr(at, 24))
                              : std::string();
    };
    return "first difference at byte " + std::to_string(at) + " (expected " +
           std::to_string(expected.size()) + " bytes, got " + std::to_string(actual.size()) +
           ")\n    expected: ..." + around(expected) + "\n    actual:   ..." + around(actual);
}

} // namespace harness
