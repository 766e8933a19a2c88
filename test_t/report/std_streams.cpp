// Standard descriptors that are closed at start, the one report of a
// standard output that cannot be written, and the pipe that keeps the
// bodies' own writes out of a report that owns standard output.
#include "report/std_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <iostream>
#ifdef __GLIBCXX__
#include <ext/stdio_sync_filebuf.h>
#endif

#include "core/descriptors.h"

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
    block_std_outputs();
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
bool stdout_is_terminal = false;
}  // namespace

bool stdout_to_file() { return stdout_is_regular_file; }

bool stdout_to_terminal() { return stdout_is_terminal; }

namespace {

ssize_t write_waiting(void *cookie, const char *data, size_t size) {
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
    return write_all(fd, data, size) ? static_cast<ssize_t>(size) : -1;
}

// `stream` itself, or, when its descriptor stayed non-blocking (a socket,
// which block_std_outputs cannot open anew), a stream on the same
// descriptor whose writes wait for room: glibc's own stream drops what a
// full socket refused. std::cout or std::cerr then write through the new
// stream too, so that their text keeps its place among printf's.
FILE *waiting_stream(FILE *stream, int fd, std::ostream *const (&users)[2]) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK) == 0) return stream;
    cookie_io_functions_t io{};
    io.write = write_waiting;
    FILE *own = fopencookie(reinterpret_cast<void *>(static_cast<intptr_t>(fd)), "w", io);
    if (own == nullptr) return stream;
    fflush(stream);
#ifdef __GLIBCXX__
    auto *buffer = new __gnu_cxx::stdio_sync_filebuf<char>(own);  // kept for the program's life
    for (std::ostream *user : users)
        if (user != nullptr) {
            user->flush();
            user->rdbuf(buffer);
        }
#else
    (void)users;
#endif
    return own;
}

}  // namespace

bool buffer_stdout() {
    static char buffer[64 * 1024];
    if (stdout_has_large_buffer) return true;
    stdout = waiting_stream(stdout, STDOUT_FILENO, {&std::cout, nullptr});
    FILE *error = waiting_stream(stderr, STDERR_FILENO, {&std::cerr, &std::clog});
    if (error != stderr) {
        setvbuf(error, nullptr, _IONBF, 0);
        stderr = error;
    }
    stdout_is_terminal = isatty(STDOUT_FILENO) != 0;
    struct stat st;
    stdout_is_regular_file = fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode);
    // glibc writes out what the stream holds before it takes the new buffer.
    stdout_has_large_buffer = setvbuf(stdout, buffer, _IOFBF, sizeof buffer) == 0;
    return stdout_has_large_buffer;
}

// ---- the bodies' writes to descriptor 1, under a report of its own ----

namespace {

struct BodyOutput {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    int read_end = -1;
    int report_fd = -1;     // the program's standard output
    int stop[2] = {-1, -1};  // ends the reader
    pthread_t reader{};
    bool reader_started = false;
    BodyOutputUse overflow = nullptr;
    void *context = nullptr;
    char held[64 * 1024];
    size_t size = 0;
};
BodyOutput body;

// Whole lines of a full buffer to `use`, or to the overflow when use is
// null (all of it when it holds no line break), the rest kept: a line
// that the buffer's end cut goes whole with the next.
void spill(BodyOutputUse use, void *context) {
    const char *last = static_cast<const char *>(memrchr(body.held, '\n', body.size));
    const size_t cut = last != nullptr ? static_cast<size_t>(last - body.held) + 1 : body.size;
    if (use != nullptr)
        use(body.held, cut, context);
    else
        body.overflow(body.held, cut, body.context);
    memmove(body.held, body.held + cut, body.size - cut);
    body.size -= cut;
}

// What the pipe holds now, into the buffer; a full buffer goes to `use`
// or, when use is null, to the overflow. Called with the mutex held.
void read_pipe(BodyOutputUse use, void *context) {
    for (;;) {
        if (body.size == sizeof body.held) spill(use, context);
        const ssize_t n = read(body.read_end, body.held + body.size, sizeof body.held - body.size);
        if (n > 0) {
            body.size += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return;  // empty for now (EAGAIN), or no writer left
    }
}

void *read_body_output(void *) {
    for (;;) {
        struct pollfd polled[2] = {{body.read_end, POLLIN, 0}, {body.stop[0], POLLIN, 0}};
        if (poll(polled, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return nullptr;
        }
        if (polled[1].revents != 0) return nullptr;
        if (polled[0].revents & POLLIN) {
            pthread_mutex_lock(&body.mutex);
            read_pipe(nullptr, nullptr);
            pthread_mutex_unlock(&body.mutex);
        } else if (polled[0].revents != 0) {
            return nullptr;  // no writer can come back
        }
    }
}

void close_all(std::initializer_list<int *> fds) {
    for (int *fd : fds) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

}  // namespace

int divert_body_output(BodyOutputUse overflow, void *context) {
    if (body.read_end >= 0) return body.report_fd;
    fflush(stdout);
    int ends[2];
    if (!open_private_pipe(ends)) return STDOUT_FILENO;
    body.report_fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (body.report_fd < 0 || !open_private_pipe(body.stop) ||
        dup2(ends[1], STDOUT_FILENO) < 0) {
        close_all({&ends[0], &ends[1], &body.report_fd, &body.stop[0], &body.stop[1]});
        return STDOUT_FILENO;
    }
    close(ends[1]);
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    body.read_end = ends[0];
    body.overflow = overflow;
    body.context = context;
    body.size = 0;
    body.reader_started = pthread_create(&body.reader, nullptr, read_body_output, nullptr) == 0;
    return body.report_fd;
}

void take_body_output(BodyOutputUse use, void *context) {
    if (body.read_end < 0) return;
    // Flushed only when it holds something: workers would contend for its
    // lock at every test.
    if (stdout->_IO_write_ptr > stdout->_IO_write_base) fflush(stdout);
    pthread_mutex_lock(&body.mutex);
    read_pipe(use, context);
    if (body.size > 0) use(body.held, body.size, context);
    body.size = 0;
    pthread_mutex_unlock(&body.mutex);
}

void take_body_output_at_end(BodyOutputUse use, void *context) {
    if (body.read_end < 0) return;
    // The reader holds the mutex for a read at most, unless it waits for
    // the report to take a full buffer: the buffer then stays as it is.
    bool locked = false;
    for (int tries = 0; tries < 100 && !(locked = pthread_mutex_trylock(&body.mutex) == 0); ++tries) {
        struct timespec pause_for{0, 1000000};
        nanosleep(&pause_for, nullptr);
    }
    read_pipe(use, context);
    if (body.size > 0) use(body.held, body.size, context);
    body.size = 0;
    // What standard output holds and has not written yet came last.
    const char *begin = stdout->_IO_write_base;
    const char *end = stdout->_IO_write_ptr;
    if (begin != nullptr && end != nullptr && end > begin)
        use(begin, static_cast<size_t>(end - begin), context);
    if (locked) pthread_mutex_unlock(&body.mutex);
}

void restore_body_output() {
    if (body.read_end < 0) return;
    fflush(stdout);
    if (body.reader_started) {
        const char stop = 1;
        if (write(body.stop[1], &stop, 1) == 1) pthread_join(body.reader, nullptr);
        body.reader_started = false;
    }
    dup2(body.report_fd, STDOUT_FILENO);
    close_all({&body.read_end, &body.report_fd, &body.stop[0], &body.stop[1]});
}

}  // namespace test_t
