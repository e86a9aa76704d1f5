// A fault injected into the program at its system calls, for the faults
// test: preloaded (LD_PRELOAD) and told what to do by the environment.
//
//   LISTFILTER_FAULT=write-fails-once:K       the K-th write to standard output
//                                             fails (EAGAIN); the ones after work
//   LISTFILTER_FAULT=write-short-then-fails:K the K-th writes half its bytes, the
//                                             next fails (EAGAIN), later ones work
//   LISTFILTER_FAULT=read-interrupted:K       the K-th read of error.log gives
//                                             half of what it asks, the next is
//                                             interrupted (EINTR), later ones work
//   LISTFILTER_FAULT=read-fails:K             the K-th read of error.log fails (EIO)
//   LISTFILTER_FAULT=read-interrupted-at-once:K  the K-th read of error.log is
//                                             interrupted (EINTR) before any byte
//   LISTFILTER_FAULT=read-short-then-fails:K  the K-th read gives half of what it
//                                             asks, the next fails (EIO)
//   LISTFILTER_FAULT=count-writes:0           no fault: a line "write N" for each
//                                             write to standard output, N its result
//   LISTFILTER_FAULT=count-reads:0            no fault: a line "read N" for each
//                                             read of error.log, N its result
//   LISTFILTER_FAULT_REPORT=PATH              a line per fault injected; after a
//                                             failed read, "delivered N": the
//                                             bytes of error.log read before it
//
// The C library's buffered streams call their own write and read, which a
// preloaded write() or read() never sees; so the shim traps the system
// calls themselves (a seccomp filter that raises SIGSYS) and answers them
// from the signal handler, doing the real call on a copy of the descriptor
// that the filter lets through.  Linux on x86-64 only.
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

// Descriptors from here up are not trapped: the handler's own calls use them.
constexpr int untrapped = 600;

enum class Fault {
    write_fails_once,
    write_short_then_fails,
    read_interrupted,
    read_fails,
    read_interrupted_at_once,
    read_short_then_fails,
    count_writes,
    count_reads,
};

Fault fault;
long nth = 0;           // which call of the watched kind is hit
long calls = 0;         // calls of that kind so far
bool fail_next = false; // the call after a short one fails
long delivered = 0;     // bytes of error.log the reads have given
int out_copy = -1;      // standard output, untrapped
int report = -1;

void say(int fd, const char *text)
{
    if (fd >= 0)
        syscall(SYS_write, fd, text, std::strlen(text));
}

// VALUE in decimal, into DIGITS (room for 24 bytes); returns DIGITS.  No
// printf: this runs in a signal handler.
char *decimal(long value, char *digits)
{
    char reversed[24];
    int n = 0;
    bool negative = value < 0;
    for (unsigned long v = negative ? 0UL - static_cast<unsigned long>(value) : value;
         n == 0 || v > 0; v /= 10)
        reversed[n++] = static_cast<char>('0' + v % 10);
    char *at = digits;
    if (negative)
        *at++ = '-';
    while (n > 0)
        *at++ = reversed[--n];
    *at = '\0';
    return digits;
}

// A report line: WHAT, a space, VALUE.
void say_count(const char *what, long value)
{
    char digits[24];
    say(report, what);
    say(report, " ");
    say(report, decimal(value, digits));
    say(report, "\n");
}

// A read of error.log fails: so the report says, and how much came before.
long read_fails()
{
    say(report, "read failed\n");
    say_count("delivered", delivered);
    return -EIO;
}

[[noreturn]] void give_up(const char *why)
{
    say(2, "fault_shim: ");
    say(2, why);
    say(2, "\n");
    _exit(99);
}

long real(long number, long fd, void *buffer, size_t size)
{
    long result = syscall(number, fd, buffer, size);
    return result < 0 ? -errno : result;
}

// Whether FD is open on a file named error.log.
bool is_listing(int fd)
{
    char link[64] = "/proc/self/fd/", path[4096];
    decimal(fd, link + std::strlen(link));
    ssize_t length = readlink(link, path, sizeof path - 1);
    const char name[] = "/error.log";
    size_t name_length = sizeof name - 1;
    return length >= static_cast<ssize_t>(name_length) &&
           std::memcmp(path + length - name_length, name, name_length) == 0;
}

long on_write(void *buffer, size_t size)
{
    ++calls;
    if (fault == Fault::count_writes) {
        long result = real(SYS_write, out_copy, buffer, size);
        say_count("write", result);
        return result;
    }
    if (fail_next || (fault == Fault::write_fails_once && calls == nth)) {
        fail_next = false;
        say(report, "write failed\n");
        return -EAGAIN;
    }
    if (fault == Fault::write_short_then_fails && calls == nth && size > 1) {
        say(report, "write cut short\n");
        fail_next = true;
        size /= 2;
    }
    return real(SYS_write, out_copy, buffer, size);
}

long on_read(int fd, void *buffer, size_t size)
{
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, untrapped); // shares the file offset
    if (copy < 0)
        return -errno;
    bool listing = is_listing(fd);
    if (listing) {
        ++calls;
        if (fail_next && fault == Fault::read_short_then_fails) {
            fail_next = false;
            close(copy);
            return read_fails();
        }
        if (fail_next || (calls == nth && fault == Fault::read_interrupted_at_once)) {
            fail_next = false;
            say(report, "read interrupted\n");
            close(copy);
            return -EINTR;
        }
        if (calls == nth && fault == Fault::read_fails) {
            close(copy);
            return read_fails();
        }
        if (calls == nth && size > 1 &&
            (fault == Fault::read_interrupted || fault == Fault::read_short_then_fails)) {
            say(report, "read cut short\n");
            fail_next = true;
            size /= 2;
        }
    }
    long result = real(SYS_read, copy, buffer, size);
    close(copy);
    if (listing && result > 0)
        delivered += result;
    if (listing && fault == Fault::count_reads)
        say_count("read", result);
    return result;
}

void on_sigsys(int, siginfo_t *info, void *context)
{
    int saved = errno;
    greg_t *regs = static_cast<ucontext_t *>(context)->uc_mcontext.gregs;
    int fd = static_cast<int>(regs[REG_RDI]);
    void *buffer = reinterpret_cast<void *>(regs[REG_RSI]);
    size_t size = static_cast<size_t>(regs[REG_RDX]);
    regs[REG_RAX] = info->si_syscall == SYS_write ? on_write(buffer, size)
                                                  : on_read(fd, buffer, size);
    errno = saved;
}

__attribute__((constructor)) void install()
{
    const char *setting = std::getenv("LISTFILTER_FAULT");
    if (setting == nullptr)
        return;
    const char *colon = std::strchr(setting, ':');
    if (colon == nullptr)
        give_up("LISTFILTER_FAULT is KIND:N");
    std::string_view kind(setting, static_cast<size_t>(colon - setting));
    if (kind == "write-fails-once") fault = Fault::write_fails_once;
    else if (kind == "write-short-then-fails") fault = Fault::write_short_then_fails;
    else if (kind == "read-interrupted") fault = Fault::read_interrupted;
    else if (kind == "read-fails") fault = Fault::read_fails;
    else if (kind == "read-interrupted-at-once") fault = Fault::read_interrupted_at_once;
    else if (kind == "read-short-then-fails") fault = Fault::read_short_then_fails;
    else if (kind == "count-writes") fault = Fault::count_writes;
    else if (kind == "count-reads") fault = Fault::count_reads;
    else give_up("unknown fault");
    nth = std::atol(colon + 1);
    bool writes = fault == Fault::write_fails_once || fault == Fault::write_short_then_fails ||
                  fault == Fault::count_writes;

    if (const char *path = std::getenv("LISTFILTER_FAULT_REPORT")) {
        int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        report = fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, untrapped);
        close(fd);
        if (report < 0)
            give_up("cannot open LISTFILTER_FAULT_REPORT");
    }
    if (writes && (out_copy = fcntl(1, F_DUPFD_CLOEXEC, untrapped)) < 0)
        give_up("no standard output");

    constexpr unsigned arch = offsetof(seccomp_data, arch);
    constexpr unsigned nr = offsetof(seccomp_data, nr);
    constexpr unsigned fd0 = offsetof(seccomp_data, args); // low half on x86-64
    // Writes to descriptor 1 trap.
    sock_filter write_filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arch),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, nr),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, fd0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 1, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
    };
    // Reads from descriptors 3 to untrapped - 1 trap; the handler picks out error.log.
    sock_filter read_filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arch),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, nr),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_read, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, fd0),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 3, 0, 1),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, untrapped, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
    };
    sock_fprog program;
    if (writes) {
        program.len = sizeof write_filter / sizeof write_filter[0];
        program.filter = write_filter;
    } else {
        program.len = sizeof read_filter / sizeof read_filter[0];
        program.filter = read_filter;
    }

    struct sigaction action {};
    action.sa_sigaction = on_sigsys;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSYS, &action, nullptr) != 0)
        give_up("cannot handle SIGSYS");
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        give_up("cannot install the seccomp filter");
}

} // namespace
