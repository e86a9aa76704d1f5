// A file system over quota, as NFS and FUSE ones report it: every write is
// taken, and the failure comes when the file is closed.
//
//   quota_fs MOUNTPOINT
//
// One directory where any file can be created and written; the bytes are
// thrown away (a file always reads as empty), and each flush, the call the
// kernel makes at every close, fails with EDQUOT.  It runs in the
// foreground until SIGTERM or SIGINT.  It is mounted with auto_unmount:
// fusermount3 mounts it and, once this process has ended, however it ended,
// unmounts it.  Exits 77 when the mount is refused.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include <sys/stat.h>

namespace {

// The files made so far, by path ("/out.txt"); the loop is single-threaded.
std::set<std::string> files;

int on_getattr(const char *path, struct stat *info, fuse_file_info *)
{
    std::memset(info, 0, sizeof *info);
    if (std::strcmp(path, "/") == 0) {
        info->st_mode = S_IFDIR | 0755;
        info->st_nlink = 2;
        return 0;
    }
    if (files.count(path) == 0)
        return -ENOENT;
    info->st_mode = S_IFREG | 0644;
    info->st_nlink = 1;
    return 0;
}

int on_readdir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *,
            fuse_readdir_flags)
{
    if (std::strcmp(path, "/") != 0)
        return -ENOTDIR;
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    for (const std::string &file : files)
        fill(buffer, file.c_str() + 1, nullptr, 0, fuse_fill_dir_flags{});
    return 0;
}

int on_create(const char *path, mode_t, fuse_file_info *)
{
    files.insert(path);
    return 0;
}

int on_open(const char *path, fuse_file_info *)
{
    return files.count(path) != 0 ? 0 : -ENOENT;
}

int on_truncate(const char *path, off_t, fuse_file_info *)
{
    return files.count(path) != 0 ? 0 : -ENOENT;
}

int on_unlink(const char *path)
{
    return files.erase(path) != 0 ? 0 : -ENOENT;
}

int on_read(const char *, char *, size_t, off_t, fuse_file_info *)
{
    return 0;
}

int on_write(const char *, const char *, size_t size, off_t, fuse_file_info *)
{
    return static_cast<int>(size);
}

int on_flush(const char *, fuse_file_info *)
{
    return -EDQUOT;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quota_fs MOUNTPOINT\n");
        return 2;
    }
    fuse_operations operations{};
    operations.getattr = on_getattr;
    operations.readdir = on_readdir;
    operations.create = on_create;
    operations.open = on_open;
    operations.truncate = on_truncate;
    operations.unlink = on_unlink;
    operations.read = on_read;
    operations.write = on_write;
    operations.flush = on_flush;

    fuse_args args = FUSE_ARGS_INIT(0, nullptr);
    if (fuse_opt_add_arg(&args, argv[0]) != 0 ||
        fuse_opt_add_arg(&args, "-oauto_unmount,fsname=quota_fs") != 0)
        return 2;
    fuse *fs = fuse_new(&args, &operations, sizeof operations, nullptr);
    fuse_opt_free_args(&args);
    if (fs == nullptr)
        return 2;
    if (fuse_mount(fs, argv[1]) != 0) {
        std::fprintf(stderr, "quota_fs: the mount on %s was refused\n", argv[1]);
        fuse_destroy(fs);
        return 77;
    }
    int status = 1;
    if (fuse_set_signal_handlers(fuse_get_session(fs)) == 0) {
        status = fuse_loop(fs) == 0 ? 0 : 1;
        fuse_remove_signal_handlers(fuse_get_session(fs));
    }
    // No fuse_unmount: fusermount3 unmounts once this process is gone, and
    // an unmount here would race with it.
    fuse_destroy(fs);
    return status;
}
