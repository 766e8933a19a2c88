#include "report/slot_log.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

FILE *open_slot_log(SlotLog &log, const char *name) {
    log.name = name;
    log.file = fopen(name, "w+");
    if (log.file == nullptr) {
        fprintf(stderr, "test_t: cannot open log file '%s': %s; its lines are kept in memory\n",
                name, strerror(errno));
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

void write_out(const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // as stdio does, a failing standard output loses the rest
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Pieces within PIPE_BUF, cut after a newline, reach a pipe whole.
void write_lines(const char *p, size_t left) {
    while (left > 0) {
        size_t piece = left;
        if (piece > PIPE_BUF) {
            const char *cut = static_cast<const char *>(memrchr(p, '\n', PIPE_BUF));
            if (cut == nullptr)
                cut = static_cast<const char *>(memchr(p + PIPE_BUF, '\n', left - PIPE_BUF));
            piece = cut != nullptr ? static_cast<size_t>(cut - p) + 1 : left;
        }
        write_out(p, piece);
        p += piece;
        left -= piece;
    }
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
