// Standard descriptors that are closed at start, and the one report of a
// standard output that cannot be written.
#include "report/std_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace test_t {
namespace {

std::atomic<bool> stdout_error{false};

void check_stdout_at_exit() { stdout_failed(); }

}  // namespace

void guard_std_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the closed one.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    static std::atomic<bool> registered{false};
    if (!registered.exchange(true)) atexit(check_stdout_at_exit);
}

void note_stdout_error(int error) {
    if (stdout_error.exchange(true)) return;
    fprintf(stderr, "test_t: cannot write standard output: %s\n", strerror(error));
}

bool stdout_failed() {
    errno = 0;
    if (fflush(stdout) != 0 || ferror(stdout)) {
        // A flush that failed earlier took its errno with it: an empty
        // write finds the reason again on most files (/dev/full, a read-only
        // descriptor).
        if (errno == 0 && write(STDOUT_FILENO, "", 0) == 0) errno = 0;
        note_stdout_error(errno != 0 ? errno : EIO);
    }
    return stdout_error.load();
}

namespace {
bool stdout_has_large_buffer = false;
bool stdout_is_regular_file = false;
}  // namespace

bool stdout_to_file() { return stdout_is_regular_file; }

bool buffer_stdout() {
    static char buffer[64 * 1024];
    if (stdout_has_large_buffer) return true;
    if (isatty(STDOUT_FILENO)) return false;
    struct stat st;
    stdout_is_regular_file = fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode);
    // glibc writes out what the stream holds before it takes the new buffer.
    stdout_has_large_buffer = setvbuf(stdout, buffer, _IOFBF, sizeof buffer) == 0;
    return stdout_has_large_buffer;
}

}  // namespace test_t
