/* A FUSE program that passes every call through to a folder, as sshfs,
 * rclone or s3fs do to their storage, and checks no permission of its own:
 * mounted with allow_other and without default_permissions, anyone who
 * reaches the mount may do there whatever the program's own account may,
 * whatever modes and owners it shows.
 *   passthrough FOLDER MOUNT_POINT [FUSE OPTION...]
 */
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char backing[PATH_MAX];

/* The folder's own name for path, or NULL where it would not fit. */
static const char *real(char out[PATH_MAX], const char *path) {
    int length = snprintf(out, PATH_MAX, "%s%s", backing, path);
    return length >= 0 && length < PATH_MAX ? out : NULL;
}

#define REAL(name, path)                   \
    char name##_buffer[PATH_MAX];          \
    const char *name = real(name##_buffer, path); \
    if (name == NULL) return -ENAMETOOLONG

static int result(int status) { return status < 0 ? -errno : status; }

static int pass_getattr(const char *path, struct stat *st, struct fuse_file_info *fi) {
    (void)fi;
    REAL(file, path);
    return result(lstat(file, st));
}

static int pass_readlink(const char *path, char *buf, size_t size) {
    REAL(file, path);
    ssize_t length = readlink(file, buf, size - 1);
    if (length < 0) return -errno;
    buf[length] = '\0';
    return 0;
}

static int pass_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t offset,
                        struct fuse_file_info *fi, enum fuse_readdir_flags flags) {
    (void)offset, (void)fi, (void)flags;
    REAL(folder, path);
    DIR *dir = opendir(folder);
    if (dir == NULL) return -errno;
    for (struct dirent *entry; (entry = readdir(dir)) != NULL;) {
        if (fill(buf, entry->d_name, NULL, 0, 0)) break;
    }
    closedir(dir);
    return 0;
}

static int pass_mkdir(const char *path, mode_t mode) {
    REAL(folder, path);
    return result(mkdir(folder, mode));
}

static int pass_unlink(const char *path) {
    REAL(file, path);
    return result(unlink(file));
}

static int pass_rmdir(const char *path) {
    REAL(folder, path);
    return result(rmdir(folder));
}

static int pass_rename(const char *from, const char *to, unsigned int flags) {
    if (flags != 0) return -EINVAL;
    REAL(old_name, from);
    REAL(new_name, to);
    return result(rename(old_name, new_name));
}

static int pass_chmod(const char *path, mode_t mode, struct fuse_file_info *fi) {
    (void)fi;
    REAL(file, path);
    return result(chmod(file, mode));
}

static int pass_truncate(const char *path, off_t size, struct fuse_file_info *fi) {
    if (fi != NULL) return result(ftruncate((int)fi->fh, size));
    REAL(file, path);
    return result(truncate(file, size));
}

static int pass_utimens(const char *path, const struct timespec times[2], struct fuse_file_info *fi) {
    (void)fi;
    REAL(file, path);
    return result(utimensat(AT_FDCWD, file, times, AT_SYMLINK_NOFOLLOW));
}

static int pass_open(const char *path, struct fuse_file_info *fi) {
    REAL(file, path);
    int fd = open(file, fi->flags);
    if (fd < 0) return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int pass_create(const char *path, mode_t mode, struct fuse_file_info *fi) {
    REAL(file, path);
    int fd = open(file, fi->flags, mode);
    if (fd < 0) return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int pass_read(const char *path, char *buf, size_t size, off_t offset, struct fuse_file_info *fi) {
    (void)path;
    ssize_t got = pread((int)fi->fh, buf, size, offset);
    return got < 0 ? -errno : (int)got;
}

static int pass_write(const char *path, const char *buf, size_t size, off_t offset, struct fuse_file_info *fi) {
    (void)path;
    ssize_t put = pwrite((int)fi->fh, buf, size, offset);
    return put < 0 ? -errno : (int)put;
}

static int pass_release(const char *path, struct fuse_file_info *fi) {
    (void)path;
    close((int)fi->fh);
    return 0;
}

static int pass_fsync(const char *path, int data_only, struct fuse_file_info *fi) {
    (void)path;
    return result(data_only ? fdatasync((int)fi->fh) : fsync((int)fi->fh));
}

static const struct fuse_operations operations = {
    .getattr = pass_getattr,
    .readlink = pass_readlink,
    .readdir = pass_readdir,
    .mkdir = pass_mkdir,
    .unlink = pass_unlink,
    .rmdir = pass_rmdir,
    .rename = pass_rename,
    .chmod = pass_chmod,
    .truncate = pass_truncate,
    .utimens = pass_utimens,
    .open = pass_open,
    .create = pass_create,
    .read = pass_read,
    .write = pass_write,
    .release = pass_release,
    .fsync = pass_fsync,
};

int main(int argc, char *argv[]) {
    if (argc < 3 || realpath(argv[1], backing) == NULL) {
        fprintf(stderr, "usage: passthrough FOLDER MOUNT_POINT [FUSE OPTION...]\n");
        return 2;
    }
    /* FUSE's own arguments: the program's name, then all but the folder. */
    argv[1] = argv[0];
    return fuse_main(argc - 1, argv + 1, &operations, NULL);
}
