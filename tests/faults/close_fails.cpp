// listfilter's output on a file system whose quota shows only at close, as
// NFS reports a delayed write failure and FUSE file systems theirs at flush:
//
//   close_fails --program LISTFILTER QUOTA_FS
//
// The test mounts quota_fs (every write taken, every close failing with
// EDQUOT) in a temporary directory, checks that it does so with a plain
// write and close, then runs the program with its standard output on a
// file there, as "listfilter > mount/out.txt" does: on a listing large
// enough that the program writes before its end, and on one too small to
// need any write before the end.  Both times the output was not saved, so
// the program must say so: "Erreur d'ecriture de la sortie", status 2.
//
// Exits 77 (a skip) only when /dev/fuse cannot be opened or the mount is
// refused.  The file system runs in the foreground in a child process that
// ends with this one, and is unmounted whatever happens: by this program,
// or by fusermount3 (auto_unmount) should both be killed.
#include "harness.hpp"
#include "listings.hpp"
#include "tally.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using harness::fail;

// quota_fs mounted on a fresh directory, and gone with this object.
class Mount {
public:
    explicit Mount(const std::string &quota_fs)
    {
        dir_ = harness::make_temp_dir("listfilter-quota");
        path_ = dir_ + "/mnt";
        if (mkdir(path_.c_str(), 0755) != 0)
            fail("mkdir " + path_);

        pid_t parent = getpid();
        server_ = fork();
        if (server_ < 0)
            fail("fork");
        if (server_ == 0) {
            // Ends with the test, even one killed; fuse unmounts on SIGTERM.
            if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
                _exit(1);
            execl(quota_fs.c_str(), quota_fs.c_str(), path_.c_str(), static_cast<char *>(nullptr));
            std::perror(quota_fs.c_str());
            _exit(127);
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!mounted()) {
            int status = 0;
            pid_t ended = waitpid(server_, &status, WNOHANG);
            if (ended == server_) {
                server_ = -1;
                if (WIFEXITED(status) && WEXITSTATUS(status) == skip_status) {
                    refused_ = true;
                    return;
                }
                stop();
                throw std::runtime_error("quota_fs ended before its mount was there (status " +
                                         std::to_string(status) + ")");
            }
            if (std::chrono::steady_clock::now() > deadline) {
                stop();
                throw std::runtime_error("quota_fs did not mount within 20 s");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Mount() { stop(); }
    Mount(const Mount &) = delete;
    Mount &operator=(const Mount &) = delete;

    bool refused() const { return refused_; }
    const std::string &path() const { return path_; }

private:
    void stop()
    {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            while (waitpid(server_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        // fusermount3 unmounts once the server is gone; were it to fail to,
        // the mount goes here.  The mount point's directory stays until the
        // unmount is done: fusermount3 works from it.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (mounted() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (mounted())
            umount2(path_.c_str(), MNT_DETACH);
        server_ = -1;
        rmdir(path_.c_str());
        rmdir(dir_.c_str());
    }

    // Whether a file system sits on the mount point: another device than
    // the directory that holds it, or one whose server is gone.
    bool mounted() const
    {
        struct stat mount_point, holder;
        if (stat(path_.c_str(), &mount_point) != 0)
            return errno == ENOTCONN;
        return stat(dir_.c_str(), &holder) == 0 && mount_point.st_dev != holder.st_dev;
    }

    std::string dir_, path_;
    pid_t server_ = -1;
    bool refused_ = false;
};

// A plain write and close to the mount: the write is taken, the close fails
// with EDQUOT.  Returns what is wrong, or "".
std::string check_file_system(const std::string &mount)
{
    std::string path = mount + "/plain.txt";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return "cannot create " + path + ": " + std::strerror(errno);
    ssize_t written = write(fd, "x\n", 2);
    int write_error = errno;
    int closed = close(fd);
    int close_error = errno;
    if (written != 2)
        return "a write of 2 bytes gave " + std::to_string(written) + " (" +
               std::strerror(write_error) + ")";
    if (closed == 0)
        return "the close did not fail";
    if (close_error != EDQUOT)
        return std::string("the close failed with ") + std::strerror(close_error) +
               ", expected EDQUOT";
    return "";
}

std::string lines(int count)
{
    std::string listing = listings::header;
    for (int i = 0; i < count; ++i)
        listing += "    E1042  ERROR     a line of the listing, line " + std::to_string(i) + "\r\n";
    return listing;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        harness::Command program;
        int next = harness::parse_command(argc, argv, program);
        if (argc - next != 1)
            throw std::runtime_error("usage: close_fails --program P QUOTA_FS");
        std::string quota_fs = harness::absolute(argv[next]);

        int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) {
            return skip(std::string("/dev/fuse cannot be opened: ") + std::strerror(errno));
        }
        close(fuse);
        Mount mount(quota_fs);
        if (mount.refused()) {
            return skip("the FUSE mount was refused (quota_fs says why in the test's output)");
        }

        Tally tally;
        std::string wrong = check_file_system(mount.path());
        if (!tally.check("a plain write then close on the file system: the close fails with EDQUOT",
                         wrong.empty() ? std::vector<std::string>{} : std::vector<std::string>{wrong}))
            return tally.close();

        // 20 000 lines are over 1 MiB, read in many blocks: the output of
        // each is written before the next is read.
        const std::vector<std::pair<std::string, std::string>> inputs = {
            {"a listing large enough to be written before its end", lines(20000)},
            {"a listing too small to be written before its end", lines(3)},
        };
        int n = 0;
        for (const auto &[name, input] : inputs) {
            std::string out = mount.path() + "/out-" + std::to_string(++n) + ".txt";
            harness::Options options;
            options.output = harness::Output::named_file;
            options.output_path = out;
            harness::Run got = harness::run(program, input, options);
            std::vector<std::string> faults;
            if (std::string fault = harness::exit_fault(got, 2); !fault.empty())
                faults.push_back(fault);
            const std::string message = "Erreur d'ecriture de la sortie\n";
            if (got.err != message)
                faults.push_back("stderr: " + harness::first_difference(message, got.err));
            tally.check(name + ", output on the file system", faults);
        }
        return tally.close();
    } catch (const std::exception &e) {
        std::cerr << "close_fails: " << e.what() << "\n";
        return 2;
    }
}
