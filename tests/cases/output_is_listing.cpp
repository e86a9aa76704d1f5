// The guard against an output that is the listing itself, in the setups the
// case table's harness does not make: standard output opened read-write on
// error.log or on a device, as "listfilter 1<> PATH" opens it, with
// error.log a named pipe, a link to /dev/stdout, to a loop device or to
// /dev/null, a second node of a loop device, a node of a partition of it,
// or the file behind one; and standard error sent where standard output
// goes ("2>&1"), after "1<>" and after ">>".
//
//   output_is_listing --program LISTFILTER CASE
//
// A block device opened twice is the same bytes, whichever node or link
// names it, and is refused as a file is; a character device never is the
// listing.  A refused run must exit 2 with the guard's message and leave
// the device as it was; an allowed one converts as ever.  The file behind
// a loop device is not seen, having a device number of its own, nor is a
// partition of the device, which has one too (listfilter(1)).  The
// refusal's message goes where standard error writes: with "2>&1", after
// the listing when ">>" opened it for appending, over the listing's first
// bytes when "1<>" opened it at its start.
//
// A node the test makes (the device's second, the partition's) is made in
// a folder whose file system is not mounted nodev, where a node can be
// opened: the temporary folder, else the folder the test runs in (in the
// build tree, under CTest), else a tmpfs the test mounts in a mount
// namespace of its own.  The case is skipped, saying why, only when none
// of them can be.
//
// A case with a loop device attaches its own, to an image in a fresh
// folder, and exits 77 (a skip), saying why, when it cannot: attaching one
// needs root and /dev/loop-control.  The device is attached with
// autoclear, so the kernel detaches it when the last descriptor to it
// closes, this test's own included, however the test ends; a partition
// the test adds it deletes before that, and the detach drops it too.
#include "harness.hpp"
#include "listings.hpp"
#include "tally.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/blkpg.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A run past this is hanging: a program that reads its own output waits
// for ever on a pipe it holds open for writing.
constexpr unsigned time_limit_seconds = 60;

using harness::fail;

// What error.log is; a long file holds the device's bytes, more than the
// message has.
enum class Listing { file, long_file, named_pipe, link_to_stdout, link_to_null, link_to_device,
                     device_node, partition_node, loop_backing_file };

// Where standard output goes: a pipe the test reads, PATH opened
// read-write ("1<> error.log", "1<> /dev/loopN"), or error.log opened for
// appending (">> error.log").
enum class Output { pipe, listing, device, append_listing };

// Where standard error goes: a pipe the test reads, or where standard
// output goes ("2>&1").
enum class Errors { pipe, output };

struct Case {
    std::string what;
    Listing listing;
    Output output;
    bool refused; // whether the guard must refuse the run
    Errors errors = Errors::pipe;
};

const std::map<std::string, Case> cases = {
    {"output-is-listing-named-pipe",
     {"error.log a named pipe, \"1<> error.log\": the program would wait for its own output",
      Listing::named_pipe, Output::listing, true}},
    {"output-is-listing-through-dev-stdout",
     {"error.log a link to /dev/stdout, a pipe: the same pipe", Listing::link_to_stdout,
      Output::pipe, true}},
    {"output-is-listing-block-device",
     {"error.log a link to a loop device, \"1<> error.log\": the device is left as it was",
      Listing::link_to_device, Output::listing, true}},
    {"output-is-listing-second-block-node",
     {"error.log a second node of a loop device, \"1<> /dev/loopN\": one device, two nodes",
      Listing::device_node, Output::device, true}},
    {"listing-on-block-device",
     {"error.log a link to a loop device, the output a pipe: the device is converted",
      Listing::link_to_device, Output::pipe, false}},
    {"output-to-block-device",
     {"a file as error.log, \"1<> /dev/loopN\": the conversion goes onto the device's start",
      Listing::file, Output::device, false}},
    {"output-to-loop-device-over-listing",
     {"error.log the file behind a loop device, \"1<> /dev/loopN\": not seen, the conversion "
      "goes over the listing", Listing::loop_backing_file, Output::device, false}},
    {"output-to-disk-over-its-partition",
     {"error.log a node of a partition of a loop device, \"1<> /dev/loopN\": not seen, each has "
      "a device number of its own; the conversion goes onto the disk's start",
      Listing::partition_node, Output::device, false}},
    {"output-is-listing-character-device",
     {"error.log a link to /dev/null, \"1<> error.log\": a character device is never the listing",
      Listing::link_to_null, Output::listing, false}},
    {"output-is-listing-errors-too",
     {"\"1<> error.log 2>&1\": the message is written over the listing's first bytes",
      Listing::long_file, Output::listing, true, Errors::output}},
    {"output-appended-to-listing-errors-too",
     {"\">> error.log 2>&1\": the message is added after the listing", Listing::long_file,
      Output::append_listing, true, Errors::output}},
    {"output-is-block-device-errors-too",
     {"error.log a link to a loop device, \"1<> error.log 2>&1\": the message is written over "
      "the device's start", Listing::link_to_device, Output::listing, true, Errors::output}},
};

// The loop device's bytes, a listing of 4096 bytes (eight sectors): the
// header, then lines of 8 bytes that each give 3.  And their conversion.
const size_t image_size = 4096;
const std::string image_bytes =
    listings::header + listings::repeat("    ab\r\n", image_size - listings::header.size());
const std::string image_conversion =
    listings::repeat("ab\n", (image_size - listings::header.size()) / 8 * 3);

// The loop device's partition: its second half, a listing with no header
// of its own whose first six lines are taken for one.  And its conversion.
const size_t partition_start = image_size / 2;
const std::string partition_conversion =
    listings::repeat("ab\n", ((image_size - partition_start) / 8 - 6) * 3);

// The file listing of output-to-block-device, and its conversion.
const std::string file_listing = listings::header + "    ok\r\n";
const std::string file_conversion = "ok\n";

const std::string message = "Erreur : la sortie est le fichier d'entree\n";

// A fresh folder, removed with what the test put in it.
class Folder {
public:
    Folder() : path_(harness::make_temp_dir("listfilter-guard")) {}
    ~Folder()
    {
        for (const char *name : {"error.log", "image"})
            unlink((path_ + "/" + name).c_str());
        rmdir(path_.c_str());
    }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// A folder for a node of a device that the test makes, where a node
// can be opened (not mounted nodev): FOLDER itself, else a fresh folder in
// the one the test runs in, else a tmpfs mounted on a fresh folder in
// FOLDER, in a mount namespace of the test's own that the program shares
// and the rest of the machine does not see.  Or why there is none.
class NodeFolder {
public:
    explicit NodeFolder(const Folder &folder)
    {
        if (!nodev(folder.path(), "the temporary folder")) {
            path_ = folder.path();
            return;
        }
        char here[4096];
        if (getcwd(here, sizeof here) == nullptr)
            fail("getcwd");
        if (!nodev(here, "the folder the test runs in") &&
            made(here, "listfilter-guard-node")) {
            why_.clear();
            return;
        }
        // Unshared, the mounts are still shared with the machine's for
        // propagation: make them private first, so the tmpfs stays here.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why_ += "; a mount namespace of the test's own cannot be made: " +
                    std::string(std::strerror(errno));
            return;
        }
        if (!made(folder.path(), "nodes"))
            return;
        if (mount("listfilter-guard", path_.c_str(), "tmpfs", MS_NOSUID, "size=64k,mode=700") !=
            0) {
            why_ += "; a tmpfs cannot be mounted there: " + std::string(std::strerror(errno));
            return;
        }
        mounted_ = true;
        why_.clear();
    }
    ~NodeFolder()
    {
        if (path_.empty() || !owned_)
            return;
        unlink((path_ + "/error.log").c_str());
        if (mounted_)
            umount2(path_.c_str(), MNT_DETACH);
        rmdir(path_.c_str());
    }
    NodeFolder(const NodeFolder &) = delete;
    NodeFolder &operator=(const NodeFolder &) = delete;

    // Empty when there is a folder.
    const std::string &why_not() const { return why_; }
    const std::string &path() const { return path_; }

private:
    // Whether PATH's file system is mounted nodev; if so, says so in why_.
    bool nodev(const std::string &path, const std::string &what)
    {
        struct statvfs info;
        if (statvfs(path.c_str(), &info) != 0)
            fail("statvfs " + path);
        if ((info.f_flag & ST_NODEV) == 0)
            return false;
        why_ += (why_.empty() ? "" : "; ") + what + " (" + path + ") is on a file system mounted nodev";
        return true;
    }
    // Whether a fresh folder NAME.XXXXXX could be made in DIR; if not, says why.
    bool made(const std::string &dir, const std::string &name)
    {
        std::string pattern = dir + "/" + name + ".XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            why_ += "; no folder can be made in " + dir + ": " + std::strerror(errno);
            return false;
        }
        path_ = pattern;
        owned_ = true;
        return true;
    }

    std::string path_, why_;
    bool owned_ = false, mounted_ = false;
};

// A loop device of this test's own over IMAGE, or why there is none.
class LoopDevice {
public:
    explicit LoopDevice(const std::string &image)
    {
        int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        if (control < 0) {
            why_ = std::string("/dev/loop-control cannot be opened: ") + std::strerror(errno) +
                   " (attaching a loop device needs root)";
            return;
        }
        int backing = open(image.c_str(), O_RDWR | O_CLOEXEC);
        if (backing < 0)
            fail("open " + image);
        // Another process may take the free device first: then ask again.
        for (int attempt = 0; attempt < 20 && fd_ < 0 && why_.empty(); ++attempt) {
            int number = ioctl(control, LOOP_CTL_GET_FREE);
            if (number < 0) {
                why_ = std::string("no free loop device: ") + std::strerror(errno);
                break;
            }
            std::string path = "/dev/loop" + std::to_string(number);
            int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0) {
                why_ = path + " cannot be opened: " + std::strerror(errno);
                break;
            }
            loop_config config{};
            config.fd = static_cast<__u32>(backing);
            config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
            if (ioctl(fd, LOOP_CONFIGURE, &config) == 0) {
                fd_ = fd;
                path_ = path;
            } else {
                if (errno != EBUSY)
                    why_ = path + " cannot be attached (LOOP_CONFIGURE): " + std::strerror(errno);
                close(fd);
            }
        }
        if (fd_ < 0 && why_.empty())
            why_ = "every free loop device was taken by another process first";
        close(backing);
        close(control);
    }
    ~LoopDevice()
    {
        if (partitioned_) {
            blkpg_partition partition{};
            partition.pno = 1;
            blkpg_ioctl_arg request{};
            request.op = BLKPG_DEL_PARTITION;
            request.datalen = sizeof partition;
            request.data = &partition;
            ioctl(fd_, BLKPG, &request);
        }
        if (fd_ >= 0)
            close(fd_); // the last close detaches it
    }
    LoopDevice(const LoopDevice &) = delete;
    LoopDevice &operator=(const LoopDevice &) = delete;

    const std::string &why_not() const { return why_; }
    const std::string &path() const { return path_; }
    dev_t number() const
    {
        struct stat info;
        if (fstat(fd_, &info) != 0)
            fail("fstat " + path_);
        return info.st_rdev;
    }
    // Adds partition 1, from partition_start to the end, as a partition
    // table would give it; its device number, or 0 with WHY_NOT saying why.
    dev_t add_partition(std::string &why_not)
    {
        blkpg_partition partition{};
        partition.start = static_cast<long long>(partition_start);
        partition.length = static_cast<long long>(image_size - partition_start);
        partition.pno = 1;
        blkpg_ioctl_arg request{};
        request.op = BLKPG_ADD_PARTITION;
        request.datalen = sizeof partition;
        request.data = &partition;
        if (ioctl(fd_, BLKPG, &request) != 0) {
            why_not = path_ + " cannot be given a partition (BLKPG): " + std::strerror(errno);
            return 0;
        }
        partitioned_ = true;
        // The kernel names the partition's device number in sysfs alone.
        dev_t disk = number();
        std::string sys = "/sys/dev/block/" + std::to_string(major(disk)) + ":" +
                          std::to_string(minor(disk)) + "/" + path_.substr(path_.rfind('/') + 1) +
                          "p1/dev";
        unsigned partition_major = 0, partition_minor = 0;
        FILE *file = std::fopen(sys.c_str(), "r");
        bool read = file != nullptr &&
                    std::fscanf(file, "%u:%u", &partition_major, &partition_minor) == 2;
        if (file != nullptr)
            std::fclose(file);
        if (!read) {
            why_not = "the partition's device number cannot be read from " + sys;
            return 0;
        }
        return makedev(partition_major, partition_minor);
    }
    // The device's bytes, read past any cache a reader of the node has.
    std::string bytes() const
    {
        std::string bytes(image_size + 1, '\0');
        ssize_t n = pread(fd_, bytes.data(), bytes.size(), 0);
        if (n < 0)
            fail("read " + path_);
        bytes.resize(static_cast<size_t>(n));
        return bytes;
    }

private:
    int fd_ = -1;
    std::string path_, why_;
    bool partitioned_ = false;
};

void write_file(const std::string &path, const std::string &bytes)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0)
        fail("write " + path);
}

// Everything from FD to its end.
std::string read_all(int fd)
{
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return bytes;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

// The bytes of the file at PATH.
std::string read_file(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("open " + path);
    std::string bytes = read_all(fd);
    close(fd);
    return bytes;
}

// Runs COMMAND in DIR with its standard output on a pipe (OUTPUT empty) or
// on OUTPUT opened read-write, as "1<> OUTPUT" does from DIR, or for
// appending (APPEND), as ">> OUTPUT" does; its standard error on a pipe, or
// on the output (ERRORS_TOO), as "2>&1" after them does.
harness::Run run(const harness::Command &command, const std::string &dir, const std::string &output,
                 bool append, bool errors_too)
{
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        fail("pipe");
    pid_t pid = fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        int null_in = open("/dev/null", O_RDONLY);
        int out = output.empty() ? out_pipe[1]
                  : append       ? open(output.c_str(), O_WRONLY | O_APPEND)
                                 : open(output.c_str(), O_RDWR);
        if (null_in < 0 || out < 0) {
            std::fprintf(stderr, "cannot open %s: %s\n", output.c_str(), std::strerror(errno));
            _exit(126);
        }
        dup2(null_in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(errors_too ? out : err_pipe[1], STDERR_FILENO);
        for (int fd = 3; fd < 64; ++fd)
            close(fd);
        signal(SIGPIPE, SIG_DFL);
        // A pending alarm stays through exec: it ends a program that hangs.
        alarm(time_limit_seconds);
        std::vector<std::string> words = command.launcher;
        words.push_back(command.program);
        std::vector<char *> args;
        for (std::string &word : words)
            args.push_back(word.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    harness::Run result;
    // The outputs are a few KiB at most, within a pipe's buffer: one can
    // be read to its end before the other.
    result.out = read_all(out_pipe[0]);
    result.err = read_all(err_pipe[0]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            fail("waitpid");
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.failure = result.signal == SIGALRM
                             ? "no result within " + std::to_string(time_limit_seconds) + " s"
                             : std::string("killed by signal ") + strsignal(result.signal);
    }
    return result;
}

bool uses_device(const Case &c)
{
    return c.listing == Listing::link_to_device || c.listing == Listing::device_node ||
           c.listing == Listing::partition_node || c.output == Output::device;
}

// BYTES with the message written over their start, as "1<> PATH 2>&1"
// writes it.
std::string message_over(const std::string &bytes)
{
    return message + bytes.substr(message.size());
}

// The device's bytes after case C's run: as they were, unless a listing
// was converted onto its start or the refusal's message written there.
std::string device_after(const Case &c)
{
    bool output_on_device = c.output == Output::device ||
                            (c.output == Output::listing && c.listing == Listing::link_to_device);
    if (c.refused)
        return c.errors == Errors::output && output_on_device ? message_over(image_bytes)
                                                              : image_bytes;
    if (c.output != Output::device)
        return image_bytes;
    const std::string &conversion = c.listing == Listing::loop_backing_file ? image_conversion
                                    : c.listing == Listing::partition_node  ? partition_conversion
                                                                            : file_conversion;
    return conversion + image_bytes.substr(conversion.size());
}

} // namespace

int main(int argc, char **argv)
{
    try {
        harness::Command command;
        int next = harness::parse_command(argc, argv, command);
        if (argc - next != 1 || cases.count(argv[next]) == 0)
            throw std::runtime_error("usage: output_is_listing --program LISTFILTER CASE");
        const std::string name = argv[next];
        const Case &c = cases.at(name);

        Folder folder;
        write_file(folder / "image", image_bytes);
        std::unique_ptr<LoopDevice> device;
        std::unique_ptr<NodeFolder> node_folder;
        if (uses_device(c)) {
            device = std::make_unique<LoopDevice>(folder / "image");
            if (!device->why_not().empty()) {
                return skip(device->why_not());
            }
        }
        std::string dir = folder.path();
        std::string listing = folder / "error.log";
        switch (c.listing) {
        case Listing::file: write_file(listing, file_listing); break;
        case Listing::long_file: write_file(listing, image_bytes); break;
        case Listing::loop_backing_file:
            if (link((folder / "image").c_str(), listing.c_str()) != 0)
                fail("link " + listing);
            break;
        case Listing::named_pipe:
            if (mkfifo(listing.c_str(), 0644) != 0)
                fail("mkfifo " + listing);
            break;
        case Listing::link_to_stdout:
        case Listing::link_to_null:
        case Listing::link_to_device: {
            std::string target = c.listing == Listing::link_to_stdout ? "/dev/stdout"
                                 : c.listing == Listing::link_to_null ? "/dev/null"
                                                                      : device->path();
            if (symlink(target.c_str(), listing.c_str()) != 0)
                fail("symlink " + listing);
            break;
        }
        case Listing::device_node:
        case Listing::partition_node: {
            dev_t number = device->number();
            if (c.listing == Listing::partition_node) {
                std::string why_not;
                number = device->add_partition(why_not);
                if (number == 0) {
                    return skip(why_not);
                }
            }
            node_folder = std::make_unique<NodeFolder>(folder);
            if (!node_folder->why_not().empty()) {
                return skip("no folder for a node of the device: " + node_folder->why_not());
            }
            dir = node_folder->path();
            listing = dir + "/error.log";
            if (mknod(listing.c_str(), S_IFBLK | 0600, number) != 0) {
                return skip("a block device node cannot be made in " + dir + ": " +
                            std::strerror(errno));
            }
            int fd = open(listing.c_str(), O_RDONLY);
            if (fd < 0) {
                return skip("the block device node made in " + dir +
                            " cannot be opened: " + std::strerror(errno));
            }
            close(fd);
            break;
        }
        }

        std::string output = c.output == Output::device ? device->path()
                             : c.output == Output::pipe  ? ""
                                                         : "error.log";
        bool errors_too = c.errors == Errors::output;
        harness::Run got =
            run(command, dir, output, c.output == Output::append_listing, errors_too);

        std::vector<std::string> faults;
        if (std::string fault = harness::exit_fault(got, c.refused ? 2 : 0); !fault.empty())
            faults.push_back(fault);
        std::string err = c.refused && !errors_too ? message : "";
        if (got.err != err)
            faults.push_back("stderr: " + harness::first_difference(err, got.err));
        // On a pipe, the conversion of a device listing; a file's goes to the device.
        bool converted = !c.refused && c.output == Output::pipe;
        std::string out = converted && c.listing == Listing::link_to_device ? image_conversion : "";
        if (got.out != out)
            faults.push_back("stdout: " + harness::first_difference(out, got.out));
        if (c.listing == Listing::long_file) {
            std::string after = !errors_too ? image_bytes
                                : c.output == Output::append_listing ? image_bytes + message
                                                                     : message_over(image_bytes);
            std::string bytes = read_file(listing);
            if (bytes != after)
                faults.push_back("error.log afterwards: " + harness::first_difference(after, bytes));
        }
        if (device) {
            std::string after = device_after(c);
            std::string bytes = device->bytes();
            if (bytes != after)
                faults.push_back("the device afterwards: " + harness::first_difference(after, bytes));
        }

        Tally tally;
        tally.check(name + ": " + c.what, faults);
        return tally.close();
    } catch (const std::exception &e) {
        std::cerr << "output_is_listing: " << e.what() << "\n";
        return 2;
    }
}
