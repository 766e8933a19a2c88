#include "report/slot_log.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace test_t {

LineBuffer::~LineBuffer() {
    Chunk *c = head_.load(std::memory_order_relaxed);
    while (c != nullptr) {
        Chunk *next = c->next.load(std::memory_order_relaxed);
        free(c);
        c = next;
    }
}

void LineBuffer::append(const char *data, size_t size) {
    // Up to the last newline of what is appended: a reader never takes
    // half a line.
    const char *last = size > 0 ? static_cast<const char *>(memrchr(data, '\n', size)) : nullptr;
    const size_t complete = last != nullptr ? size_ + static_cast<size_t>(last - data) + 1 : 0;
    while (size > 0) {
        if (tail_ == nullptr || size_ == tail_->start + tail_->capacity) {
            // The tail is full (or there is none yet): a new chunk, linked
            // only once it is set up so that a reader never sees a half one.
            const size_t capacity = tail_ == nullptr ? 4096
                                    : tail_->capacity < 64 * 1024 ? tail_->capacity * 2
                                                                  : tail_->capacity;
            void *memory = malloc(offsetof(Chunk, data) + capacity);
            if (memory == nullptr) throw std::bad_alloc();
            Chunk *chunk = new (memory) Chunk;
            chunk->start = size_;
            chunk->capacity = capacity;
            if (tail_ == nullptr)
                head_.store(chunk, std::memory_order_release);
            else
                tail_->next.store(chunk, std::memory_order_release);
            tail_ = chunk;
        }
        const size_t offset = size_ - tail_->start;
        const size_t piece = size < tail_->capacity - offset ? size : tail_->capacity - offset;
        memcpy(tail_->data + offset, data, piece);
        size_ += piece;
        data += piece;
        size -= piece;
    }
    if (last != nullptr) published_.store(complete, std::memory_order_release);
}

bool write_fully(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void write_stream_buffer(FILE *stream, int fd, bool whole_lines) {
    if (stream == nullptr) return;
    const char *begin = stream->_IO_write_base;
    const char *end = stream->_IO_write_ptr;
    if (begin == nullptr || end == nullptr || end <= begin) return;
    if (whole_lines) {
        const char *last = static_cast<const char *>(memrchr(begin, '\n', end - begin));
        if (last == nullptr) return;
        end = last + 1;
    }
    write_fully(fd, begin, static_cast<size_t>(end - begin));
}

namespace {

void say_file_failed(SlotLog &log, int error) {
    if (log.file_failed) return;
    log.file_failed = true;
    fprintf(stderr, "test_t: cannot write log file '%s': %s; its lines are kept in memory\n",
            log.name.c_str(), strerror(error));
}

// Writes the kept bytes [file_done, to) at their own offsets, so that
// writing a range twice (the owner and a crash handler) changes nothing.
// Returns 0 or the error of the write that failed.
int write_file_part(SlotLog &log, size_t to) {
    size_t offset = log.file_done.load(std::memory_order_acquire);
    int error = 0;
    log.kept.visit(offset, to, [&](const char *data, size_t size) {
        while (size > 0 && error == 0) {
            const ssize_t n = pwrite(log.fd, data, size, static_cast<off_t>(offset));
            if (n < 0) {
                if (errno != EINTR) error = errno;
                continue;
            }
            if (n == 0) {
                error = EIO;
                continue;
            }
            data += n;
            size -= static_cast<size_t>(n);
            offset += static_cast<size_t>(n);
        }
    });
    return error;
}

// Written to the file in pieces of this size at least, as a stdio stream would.
constexpr size_t file_piece = 64 * 1024;

void flush_file(SlotLog &log, size_t to) {
    if (log.fd < 0 || log.file_failed) return;
    const int error = write_file_part(log, to);
    if (error != 0) {
        say_file_failed(log, error);
        return;
    }
    log.file_done.store(to, std::memory_order_release);
}

ssize_t write_slot(void *cookie, const char *data, size_t size) {
    SlotLog &log = *static_cast<SlotLog *>(cookie);
    log.kept.append(data, size);
    if (log.kept.size() - log.file_done.load(std::memory_order_relaxed) >= file_piece)
        flush_file(log, log.kept.size());
    return static_cast<ssize_t>(size);
}

int close_slot(void *cookie) {
    SlotLog &log = *static_cast<SlotLog *>(cookie);
    if (log.fd < 0) return 0;
    flush_file(log, log.kept.size());
    if (close(log.fd) != 0 && !log.file_failed) say_file_failed(log, errno ? errno : EIO);
    log.fd = -1;
    return 0;
}

}  // namespace

std::atomic<bool> stop_opening_logs{false};

FILE *open_slot_log(SlotLog &log, const char *name) {
    log.name = name;
    log.fd = stop_opening_logs.load() ? -1 : open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (stop_opening_logs.load()) {
        // The program is ending: no file to leave behind.
    } else if (log.fd < 0) {
        fprintf(stderr, "test_t: cannot open log file '%s': %s; its lines are kept in memory\n",
                name, strerror(errno));
    } else {
        log.created = true;
    }
    cookie_io_functions_t io{};
    io.write = write_slot;
    io.close = close_slot;
    FILE *stream = fopencookie(&log, "w", io);
    // Each write reaches `kept` at once: nothing waits in a stdio buffer.
    if (stream != nullptr) setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

void close_slot_log(SlotLog &log, FILE *stream) {
    if (stream != nullptr)
        fclose(stream);  // flushes into `kept` and the file, then closes the file
    else
        close_slot(&log);
}

void finish_slot_log_abnormally(SlotLog &log, const char *tail, size_t tail_size) {
    if (log.fd < 0 || log.file_failed) return;
    const size_t to = log.kept.published();
    if (write_file_part(log, to) != 0) return;
    if (tail_size > 0) pwrite(log.fd, tail, tail_size, static_cast<off_t>(to));
}

namespace {

// The stream's own buffer collects a worker's lines; what it hands over
// goes to the descriptor at once, whole lines only, so that a program that
// ends through exit (which flushes every stream) loses nothing.
struct WorkerOutput {
    std::string pending;  // the start of a line not yet ended
};

thread_local FILE *worker_stream = nullptr;
// Every open worker stream, for the abnormal ends.
constexpr size_t max_registered = 1024;
std::atomic<FILE *> registered[max_registered];

void register_stream(FILE *stream, FILE *replaced) {
    for (std::atomic<FILE *> &slot : registered) {
        FILE *expected = replaced;
        if (slot.compare_exchange_strong(expected, stream)) return;
    }
}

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
    if (worker_stream == nullptr)
        delete output;
    else
        register_stream(worker_stream, nullptr);
    return worker_stream;
}

FILE *worker_output() { return worker_stream; }

void publish_worker_output() {
    if (worker_stream != nullptr) fflush(worker_stream);
}

void close_worker_output() {
    if (worker_stream == nullptr) return;
    register_stream(nullptr, worker_stream);
    fclose(worker_stream);
    worker_stream = nullptr;
}

void write_pending_worker_output() {
    write_stream_buffer(stdout, STDOUT_FILENO, false);
    for (std::atomic<FILE *> &slot : registered) {
        FILE *stream = slot.load(std::memory_order_acquire);
        if (stream == nullptr) continue;
        if (stream == worker_stream) {
            // The calling thread's own stream: what it holds is whole, a
            // line not yet ended included.
            write_stream_buffer(stream, STDOUT_FILENO, false);
        } else {
            write_stream_buffer(stream, STDOUT_FILENO, true);
        }
    }
}

}  // namespace test_t
