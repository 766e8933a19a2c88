#include "slot_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "report/std_streams.h"

namespace test_t {
namespace {

void say_file_failed(SlotLog &log, int error) {
    if (log.file_failed) return;
    log.file_failed = true;
    fprintf(stderr, "test_t: cannot write log file '%s': %s; its lines are kept in memory\n",
            log.name.c_str(), strerror(error));
}

ssize_t write_slot(void *cookie, const char *data, size_t size) {
    SlotLog &log = *static_cast<SlotLog *>(cookie);
    log.kept.append(data, size);
    if (log.file != nullptr && !log.file_failed) {
        errno = 0;
        if (fwrite(data, 1, size, log.file) != size) say_file_failed(log, errno ? errno : EIO);
    }
    return static_cast<ssize_t>(size);
}

int close_slot(void *cookie) {
    SlotLog &log = *static_cast<SlotLog *>(cookie);
    if (log.file == nullptr) return 0;
    errno = 0;
    if (fflush(log.file) != 0 && !log.file_failed) say_file_failed(log, errno ? errno : EIO);
    if (fclose(log.file) != 0 && !log.file_failed) say_file_failed(log, errno ? errno : EIO);
    log.file = nullptr;
    return 0;
}

}  // namespace

namespace {

// Opens `name` for the log without following a symlink at its last
// component, and only when it names a regular file of one link: a name
// planted beforehand (symlink, hard link, FIFO, device) is refused before
// anything is truncated. Null with `reason` set when refused.
FILE *open_log_file(const char *name, const char *&reason) {
    reason = nullptr;
    // O_NONBLOCK: a FIFO planted at the name must not hold up the run.
    const int fd = open(name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
        close(fd);
        reason = "not a regular file of one link";
        return nullptr;
    }
    FILE *file = nullptr;
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 && ftruncate(fd, 0) == 0)
        file = fdopen(fd, "w+");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

}  // namespace

FILE *open_slot_log(SlotLog &log, const char *name) {
    log.name = name;
    const char *reason = nullptr;
    log.file = open_log_file(name, reason);
    if (log.file == nullptr) {
        fprintf(stderr, "test_t: cannot open log file '%s': %s; its lines are kept in memory\n",
                name, reason != nullptr ? reason : strerror(errno));
    } else {
        log.created = true;
    }
    cookie_io_functions_t io{};
    io.write = write_slot;
    io.close = close_slot;
    return fopencookie(&log, "w", io);
}

void close_slot_log(SlotLog &log, FILE *stream) {
    if (stream != nullptr)
        fclose(stream);  // flushes into `kept` and the file, then closes the file
    else
        close_slot(&log);
}

namespace {

// The stream's own buffer collects a worker's lines; what it hands over
// goes to the descriptor at once, whole lines only, so that a program that
// ends through exit (which flushes every stream) loses nothing.
struct WorkerOutput {
    std::string pending;  // the start of a line not yet ended
};

thread_local FILE *worker_stream = nullptr;

// Workers share the descriptor of standard output with stdout's stdio
// stream, which threads of the bodies print through. Every write to the
// descriptor is made under that stream's lock, after what it holds: a
// line printed through it in one call is then never cut by a worker's
// chunk, and a worker's chunk, of any length and on any kind of file,
// reaches the descriptor whole.
void write_out(const char *data, size_t size) {
    flockfile(stdout);
    fflush_unlocked(stdout);
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            // As stdio does, a failing standard output loses the rest.
            note_stdout_error(errno);
            break;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    funlockfile(stdout);
}

// Only whole lines are handed here, so a chunk ends a line.
void write_lines(const char *p, size_t left) {
    if (left > 0) write_out(p, left);
}

ssize_t write_worker(void *cookie, const char *data, size_t size) {
    std::string &pending = static_cast<WorkerOutput *>(cookie)->pending;
    pending.append(data, size);
    const size_t last_newline = pending.rfind('\n');
    if (last_newline != std::string::npos) {
        write_lines(pending.data(), last_newline + 1);
        pending.erase(0, last_newline + 1);
    }
    return static_cast<ssize_t>(size);
}

int close_worker(void *cookie) {
    auto *output = static_cast<WorkerOutput *>(cookie);
    write_lines(output->pending.data(), output->pending.size());
    delete output;
    return 0;
}

}  // namespace

FILE *open_worker_output() {
    cookie_io_functions_t io{};
    io.write = write_worker;
    io.close = close_worker;
    auto *output = new WorkerOutput;
    worker_stream = fopencookie(output, "w", io);
    if (worker_stream == nullptr) delete output;
    return worker_stream;
}

FILE *worker_output() { return worker_stream; }

void publish_worker_output() {
    if (worker_stream != nullptr) fflush(worker_stream);
}

void close_worker_output() {
    if (worker_stream == nullptr) return;
    fclose(worker_stream);
    worker_stream = nullptr;
}

}  // namespace test_t
