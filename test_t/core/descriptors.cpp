// Descriptors the framework opens for itself stay off 0, 1 and 2: a body
// that closed one of those must not find the framework's file written as
// its standard output (or the framework's report written into it).
#include "core/descriptors.h"

#include <fcntl.h>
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

}  // namespace test_t
