// Descriptors the framework opens for itself stay off 0, 1 and 2: a body
// that closed one of those must not find the framework's file written as
// its standard output (or the framework's report written into it).
#include "core/descriptors.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace test_t {

int above_std_descriptors(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    close(fd);
    if (moved < 0) errno = error;
    return moved;
}

int open_private(const char *path, int flags, mode_t mode) {
    return above_std_descriptors(open(path, flags | O_CLOEXEC, mode));
}

bool open_private_pipe(int (&ends)[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    for (int &end : ends) {
        end = above_std_descriptors(end);
        if (end < 0) {
            const int error = errno;
            for (int other : ends)
                if (other >= 0) close(other);
            errno = error;
            return false;
        }
    }
    return true;
}

namespace {

// After a write that failed: true when it may go on (EINTR, or a
// non-blocking descriptor that has room again).
bool may_write_again(int fd) {
    if (errno == EINTR) return true;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    struct pollfd ready{fd, POLLOUT, 0};
    while (poll(&ready, 1, -1) < 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace

bool write_all(int fd, const void *data, size_t size) {
    const char *next = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = write(fd, next, size);
        if (n < 0) {
            if (may_write_again(fd)) continue;
            return false;
        }
        next += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int writev_all(int fd, struct iovec *pieces, int count) {
    while (count > 0) {
        const ssize_t n = writev(fd, pieces, count);
        if (n < 0) {
            if (may_write_again(fd)) continue;
            return errno != 0 ? errno : EIO;
        }
        skip_written(pieces, count, static_cast<size_t>(n));
    }
    return 0;
}

void skip_written(struct iovec *&pieces, int &count, size_t done) {
    while (count > 0 && done >= pieces->iov_len) {
        done -= pieces->iov_len;
        ++pieces;
        --count;
    }
    if (count > 0) {
        pieces->iov_base = static_cast<char *>(pieces->iov_base) + done;
        pieces->iov_len -= done;
    }
}

void block_std_outputs() {
    for (int fd = STDOUT_FILENO; fd <= STDERR_FILENO; ++fd) {
        const int flags = fcntl(fd, F_GETFL);
        struct stat st;
        if (flags < 0 || (flags & O_NONBLOCK) == 0 || fstat(fd, &st) != 0 ||
            !(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)))
            continue;
        // Opened non-blocking, so that a pipe with no reader left fails at
        // once instead of waiting for one; then made blocking.
        char path[32] = "/proc/self/fd/";
        path[14] = static_cast<char>('0' + fd);
        const int opened = open(path, (flags & (O_ACCMODE | O_APPEND)) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (opened < 0) continue;
        struct stat same;
        if (fstat(opened, &same) == 0 && same.st_dev == st.st_dev && same.st_ino == st.st_ino &&
            fcntl(opened, F_SETFL, flags & ~O_NONBLOCK) == 0)
            dup2(opened, fd);
        close(opened);
    }
}

}  // namespace test_t
