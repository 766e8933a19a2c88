#include "report/slot_log.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <linux/futex.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>

#include "core/descriptors.h"
#include "core/options.h"
#include "report/std_streams.h"
#include "survive/survive.h"

namespace test_t {

namespace {

// Chunks from this size on are mapped with their pages in place.
constexpr size_t mapped_chunk = 64 * 1024;

// The size of the chunk after one of `capacity` bytes.
size_t grown(size_t capacity) { return capacity < 1024 * 1024 ? capacity * 2 : capacity; }

// The supplier's wake-ups: a count of what it waits for (a chunk taken, a
// writer ended), and whether it sleeps on it.
std::atomic<uint32_t> supply_events{0};
std::atomic<bool> supplier_sleeps{false};
std::atomic<int64_t> writers_ended{0};

void wake_supplier() {
    supply_events.fetch_add(1);
    if (supplier_sleeps.load())
        syscall(SYS_futex, reinterpret_cast<uint32_t *>(&supply_events), FUTEX_WAKE_PRIVATE, 1,
                nullptr, nullptr, 0);
}

}  // namespace

LineBuffer::Chunk *LineBuffer::new_chunk(size_t capacity) {
    const size_t bytes = offsetof(Chunk, data) + capacity;
    void *memory = nullptr;
    size_t mapped = 0;
    if (capacity >= mapped_chunk) {
        memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (memory == MAP_FAILED) memory = nullptr;
        else mapped = bytes;
    }
    if (memory == nullptr) memory = malloc(bytes);
    // Short of memory: a smaller chunk, down to the first chunk's size.
    if (memory == nullptr) return capacity > 4096 ? new_chunk(capacity / 2) : nullptr;
    Chunk *chunk = new (memory) Chunk;
    chunk->capacity = capacity;
    chunk->mapped = mapped;
    return chunk;
}

void LineBuffer::free_chunk(Chunk *chunk) {
    if (chunk->mapped != 0)
        munmap(chunk, chunk->mapped);
    else
        free(chunk);
}

LineBuffer::Chunk *LineBuffer::next_chunk(size_t capacity) {
    Chunk *chunk = nullptr;
    if (spare_.load(std::memory_order_relaxed) != nullptr) {
        chunk = spare_.exchange(nullptr, std::memory_order_acquire);
        if (chunk != nullptr && chunk->capacity != capacity) {
            free_chunk(chunk);
            chunk = nullptr;
        }
    }
    const size_t after = grown(capacity);
    next_capacity_.store(after, std::memory_order_release);
    // The supplier makes the next one while this one fills.
    if (after >= mapped_chunk && !preparing_ended_.load(std::memory_order_relaxed)) wake_supplier();
    return chunk != nullptr ? chunk : new_chunk(capacity);
}

bool LineBuffer::prepare_next() {
    const size_t capacity = next_capacity_.load(std::memory_order_acquire);
    if (capacity < mapped_chunk || preparing_ended_.load() ||
        spare_.load(std::memory_order_acquire) != nullptr)
        return false;
    Chunk *chunk = new_chunk(capacity);
    if (chunk == nullptr) return false;  // the appending thread tries for itself
    Chunk *none = nullptr;
    if (!spare_.compare_exchange_strong(none, chunk)) {
        free_chunk(chunk);
        return false;
    }
    // Ended meanwhile: whichever of the two takes the chunk back frees it.
    if (preparing_ended_.load()) {
        if (Chunk *spare = spare_.exchange(nullptr)) free_chunk(spare);
    }
    return true;
}

void LineBuffer::end_preparing() {
    preparing_ended_.store(true);
    if (Chunk *spare = spare_.exchange(nullptr)) free_chunk(spare);
}

LineBuffer::~LineBuffer() {
    if (Chunk *spare = spare_.load(std::memory_order_relaxed)) free_chunk(spare);
    Chunk *c = head_.load(std::memory_order_relaxed);
    while (c != nullptr) {
        Chunk *next = c->next.load(std::memory_order_relaxed);
        free_chunk(c);
        c = next;
    }
}

namespace {
// A mark of the calling thread, by its address.
thread_local const char thread_mark = 0;
}  // namespace

void LineBuffer::drop_before(size_t offset) {
    freeing_.store(&thread_mark);
    if (frozen_.load()) {
        freeing_.store(nullptr);
        return;
    }
    // The tail stays; a chunk leaves the list before it is freed, so that
    // a reader on this thread (a signal's) never meets a freed one.
    Chunk *c = head_.load(std::memory_order_relaxed);
    while (c != nullptr && c != tail_ && c->start + c->capacity <= offset) {
        Chunk *next = c->next.load(std::memory_order_relaxed);
        dropped_.store(next->start, std::memory_order_release);
        head_.store(next, std::memory_order_release);
        free_chunk(c);
        c = next;
    }
    freeing_.store(nullptr);
}

void LineBuffer::freeze() {
    frozen_.store(true);
    // A thread that frees chunks ends soon; one that was stopped in the
    // middle (by a signal that ends the program) is waited for a while.
    for (long spins = 0; spins < 1000000; ++spins) {
        const void *freeing = freeing_.load();
        if (freeing == nullptr || freeing == &thread_mark) return;
        sched_yield();
    }
}

size_t LineBuffer::append(const char *data, size_t size) {
    const char *const begin = data;
    while (size > 0) {
        if (tail_ == nullptr || size_ == tail_->start + tail_->capacity) {
            // The tail is full (or there is none yet): a new chunk, linked
            // only once it is set up so that a reader never sees a half one.
            const size_t capacity = tail_ == nullptr ? 4096 : grown(tail_->capacity);
            Chunk *chunk = next_chunk(capacity);
            if (chunk == nullptr) break;
            chunk->start = size_;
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
    // Up to the last newline of what was appended: a reader never takes
    // half a line.
    const size_t taken = static_cast<size_t>(data - begin);
    const char *last = taken > 0 ? static_cast<const char *>(memrchr(begin, '\n', taken)) : nullptr;
    if (last != nullptr)
        published_.store(size_ - taken + static_cast<size_t>(last - begin) + 1, std::memory_order_release);
    return taken;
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
    write_all(fd, begin, static_cast<size_t>(end - begin));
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

// Whether the abnormal end has begun, and the thread (its kernel id) that
// delivers it.
std::atomic<bool> outputs_frozen{false};
std::atomic<long> ending_thread{0};

// Once the program is ending on another thread, which reads the logs as
// they stand, a worker adds nothing more to its log: it waits here for the
// end. Else, its log frozen in memory, it would fill memory with lines
// that no one reads, and take the processors from the end's copy.
void hold_when_ending() {
    if (!outputs_frozen.load(std::memory_order_relaxed)) return;
    if (syscall(SYS_gettid) == ending_thread.load()) return;
    wait_for_the_end();
}

ssize_t write_slot(void *cookie, const char *data, size_t size) {
    SlotLog &log = *static_cast<SlotLog *>(cookie);
    hold_when_ending();
    const size_t taken = log.kept.append(data, size);
    // Should the end have begun meanwhile, it reads the log up to what it
    // found published: what this worker added after stays out of the file.
    hold_when_ending();
    if (taken < size) {
        // Memory is short: what it holds goes to the file (when it can be
        // written), which frees its chunks for the rest.
        if (log.fd >= 0 && !log.file_failed) {
            flush_file(log, log.kept.size());
            if (!log.file_failed) log.kept.drop_before(log.file_done.load(std::memory_order_relaxed));
        }
        if (log.kept.append(data + taken, size - taken) < size - taken)
            survive::out_of_memory("the lines of a log");
    }
    if (log.kept.held() > slot_log_memory && log.fd >= 0 && !log.file_failed) {
        // Too much in memory: the file takes it all (a log written at the
        // end too), and memory keeps only the last chunk.
        flush_file(log, log.kept.size());
        if (!log.file_failed) log.kept.drop_before(log.file_done.load(std::memory_order_relaxed));
    } else if (!log.written_at_end &&
               log.kept.size() - log.file_done.load(std::memory_order_relaxed) >= file_piece) {
        flush_file(log, log.kept.size());
    }
    return static_cast<ssize_t>(size);
}

// The file stays open, for the merge to read back what memory dropped;
// settle_slot_log closes it.
int close_slot(void *cookie) {
    SlotLog &log = *static_cast<SlotLog *>(cookie);
    // A log written at the end is settled by the merge.
    if (log.fd < 0 || log.written_at_end) return 0;
    flush_file(log, log.kept.size());
    return 0;
}

}  // namespace

namespace {

// Opens `name` for the log without following a symlink at its last
// component, and only when it names a regular file of one link: a name
// planted beforehand (symlink, hard link, FIFO, device) is refused before
// anything is truncated. -1 with `reason` set when refused.
int open_log_file(const char *name, const char *&reason) {
    reason = nullptr;
    // O_NONBLOCK: a FIFO planted at the name must not hold up the run.
    const int fd = open_private(name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
        close(fd);
        reason = "not a regular file of one link";
        return -1;
    }
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || ftruncate(fd, 0) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

namespace {

// Workers inside open_slot_log or close_worker_output: a worker counts
// itself in, then looks at outputs_frozen; the end sets the flag, then
// waits for the count to fall. Either the worker sees the flag or the end
// sees the worker.
std::atomic<int> output_changes{0};
thread_local bool changing_output = false;

}  // namespace

bool begin_output_change() {
    output_changes.fetch_add(1);
    if (!outputs_frozen.load()) {
        changing_output = true;
        return true;
    }
    output_changes.fetch_sub(1);
    return false;
}

void end_output_change() {
    changing_output = false;
    output_changes.fetch_sub(1, std::memory_order_release);
}

namespace {

FILE *open_slot_stream(SlotLog &log) {
    cookie_io_functions_t io{};
    io.write = write_slot;
    io.close = close_slot;
    FILE *stream = fopencookie(&log, "w", io);
    // Each write reaches `kept` at once: nothing waits in a stdio buffer.
    if (stream != nullptr) setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

}  // namespace

void wait_for_the_end() {
    for (;;) pause();
}

void freeze_outputs() {
    ending_thread.store(syscall(SYS_gettid));
    outputs_frozen.store(true);
    // A signal that came to a worker in the middle of its own change does
    // not wait for itself; one stuck elsewhere is waited for 2 s at most.
    const int own = changing_output ? 1 : 0;
    for (int round = 0; round < 2000 && output_changes.load(std::memory_order_acquire) > own;
         ++round) {
        struct timespec pause_for{0, 1000000};
        nanosleep(&pause_for, nullptr);
    }
}

void append_to_slot_log(SlotLog &log, const char *data, size_t size) {
    write_slot(&log, data, size);
}

FILE *open_slot_log(SlotLog &log, const char *name, bool written_at_end) {
    // The program is ending: the log stays as the end found it, without a
    // file, and its lines are kept in memory.
    if (!begin_output_change()) return open_slot_stream(log);
    log.name = name;
    log.written_at_end = written_at_end;
    const char *reason = nullptr;
    const bool no_file = !log_files;
    log.fd = no_file ? -1 : open_log_file(name, reason);
    if (no_file) {
        // The run keeps no log files: its lines are kept in memory only.
    } else if (log.fd < 0) {
        fprintf(stderr, "test_t: cannot open log file '%s': %s; its lines are kept in memory\n",
                name, reason != nullptr ? reason : strerror(errno));
    } else {
        log.created = true;
    }
    end_output_change();
    return open_slot_stream(log);
}

void close_slot_log(SlotLog &log, FILE *stream) {
    if (stream != nullptr)
        fclose(stream);  // flushes into `kept` and the file, then closes the file
    else
        close_slot(&log);
}

void settle_slot_log(SlotLog &log, bool kept_on_disk) {
    if (log.fd < 0) return;
    if (kept_on_disk) flush_file(log, log.kept.size());
    if (close(log.fd) != 0 && kept_on_disk && !log.file_failed)
        say_file_failed(log, errno ? errno : EIO);
    log.fd = -1;
}

char abnormal_read_buffer[4096];

bool read_back(const SlotLog &log, size_t from, size_t to, char *buffer, size_t buffer_size,
               bool (*out)(void *, const char *, size_t), void *context) {
    if (log.fd < 0) return false;
    while (from < to) {
        const size_t want = to - from < buffer_size ? to - from : buffer_size;
        const ssize_t n = pread(log.fd, buffer, want, static_cast<off_t>(from));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;  // the file is shorter than what it was given
            return false;
        }
        if (!out(context, buffer, static_cast<size_t>(n))) return false;
        from += static_cast<size_t>(n);
    }
    return true;
}

void finish_slot_log_abnormally(SlotLog &log, size_t to, const char *tail, size_t tail_size) {
    if (log.fd < 0 || log.file_failed) return;
    if (write_file_part(log, to) != 0) return;
    if (tail_size > 0) pwrite(log.fd, tail, tail_size, static_cast<off_t>(to));
}

bool begin_chunk_supply(int64_t workers) {
    writers_ended.store(0);
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    return workers < CPU_COUNT(&allowed);
}

void supply_chunks(SlotLog *logs, size_t count, int64_t writers) {
    for (;;) {
        const uint32_t seen = supply_events.load();
        for (size_t i = 0; i < count; ++i) logs[i].kept.prepare_next();
        if (writers_ended.load() >= writers) break;
        // Sleeps until a chunk is taken or a writer ends; a wake-up between
        // the look above and the sleep changes the count, and the sleep
        // then returns at once.
        supplier_sleeps.store(true);
        if (supply_events.load() == seen)
            syscall(SYS_futex, reinterpret_cast<uint32_t *>(&supply_events), FUTEX_WAIT_PRIVATE,
                    seen, nullptr, nullptr, 0);
        supplier_sleeps.store(false);
    }
}

SuppliedWriter::~SuppliedWriter() {
    log_.kept.end_preparing();
    writers_ended.fetch_add(1);
    wake_supplier();
}

namespace {

// The stream's own buffer collects a worker's lines; what it hands over
// goes to the descriptor at once, whole lines only, so that a program that
// ends through exit (which flushes every stream) loses nothing.
struct WorkerOutput {
    std::string pending;  // the start of a line not yet ended
    // The stream's buffer: written out when full, at the worker's end, at
    // exit, and by the crash handler; each write of whole lines.
    char buffer[128 * 1024];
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

// Writes that share the descriptor of standard output: a piece of lines
// within PIPE_BUF goes out in one write(2), which reaches a pipe, a file
// or a terminal whole, so such pieces run side by side; a line longer than
// that may be cut by the kernel into several writes, so its piece goes out
// alone, after the short pieces under way have ended and before new ones
// start. Each thread marks its short writes in a counter of its own cache
// line, so that the workers do not contend on one lock for every test.
struct alignas(64) ShortWriters {
    std::atomic<int> active{0};
};
constexpr unsigned short_writer_slots = 64;
ShortWriters short_writers[short_writer_slots];
std::atomic<unsigned> next_short_writer{0};
thread_local int short_writer = -1;
std::atomic<bool> long_line_out{false};
// The longest piece that reaches the descriptor in one write(2), whole
// beside the other workers' writes: PIPE_BUF for a pipe; any size for a
// regular file, whose writes the kernel makes one at a time (the file's
// lock and its offset's), and for a terminal, which takes each write whole
// under its own lock. Set when the workers start sharing.
std::atomic<size_t> whole_write_limit{PIPE_BUF};
pthread_mutex_t long_line_lock = PTHREAD_MUTEX_INITIALIZER;

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

std::atomic<int> &begin_short_write() {
    if (short_writer < 0)
        short_writer = static_cast<int>(next_short_writer.fetch_add(1) % short_writer_slots);
    std::atomic<int> &mine = short_writers[short_writer].active;
    for (;;) {
        mine.fetch_add(1);
        if (!long_line_out.load()) return mine;
        mine.fetch_sub(1);
        // Wait for the long line to be out.
        pthread_mutex_lock(&long_line_lock);
        pthread_mutex_unlock(&long_line_lock);
    }
}

void begin_long_write() {
    pthread_mutex_lock(&long_line_lock);
    long_line_out.store(true);
    for (ShortWriters &w : short_writers) {
        for (int spins = 0; w.active.load() != 0; ++spins) {
            if (spins < 1000)
                cpu_relax();
            else
                sched_yield();
        }
    }
}

void end_long_write() {
    long_line_out.store(false);
    pthread_mutex_unlock(&long_line_lock);
}

void write_out(const char *data, size_t size) {
    const bool alone = size > whole_write_limit.load(std::memory_order_relaxed);
    std::atomic<int> *mine = nullptr;
    if (alone)
        begin_long_write();
    else
        mine = &begin_short_write();
    // A failing standard output loses the rest, as stdio does.
    if (!write_all(STDOUT_FILENO, data, size)) note_stdout_error(errno);
    if (alone)
        end_long_write();
    else
        mine->fetch_sub(1);
}

// What fits within whole_write_limit in one piece; else pieces within
// PIPE_BUF, cut after a newline, a line longer than that a piece of its own.
void write_lines(const char *p, size_t left) {
    if (left == 0) return;
    if (left <= whole_write_limit.load(std::memory_order_relaxed)) {
        write_out(p, left);
        return;
    }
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

// Keeps the start of a line that is not ended yet; short of memory, it
// goes out as it is (a line in two writes, but no byte lost).
bool keep_pending(std::string &pending, const char *data, size_t size) {
    try {
        pending.append(data, size);
        return true;
    } catch (const std::bad_alloc &) {
        write_lines(pending.data(), pending.size());
        write_lines(data, size);
        pending.clear();
        return false;
    }
}

ssize_t write_worker(void *cookie, const char *data, size_t size) {
    std::string &pending = static_cast<WorkerOutput *>(cookie)->pending;
    const char *last = size > 0 ? static_cast<const char *>(memrchr(data, '\n', size)) : nullptr;
    if (last == nullptr) {
        keep_pending(pending, data, size);
        return static_cast<ssize_t>(size);
    }
    const size_t whole = static_cast<size_t>(last - data) + 1;
    if (pending.empty()) {
        write_lines(data, whole);  // whole lines, without a copy
    } else if (keep_pending(pending, data, whole)) {
        write_lines(pending.data(), pending.size());
        pending.clear();
    }
    keep_pending(pending, data + whole, size - whole);
    return static_cast<ssize_t>(size);
}

int close_worker(void *cookie) {
    auto *output = static_cast<WorkerOutput *>(cookie);
    write_lines(output->pending.data(), output->pending.size());
    delete output;
    return 0;
}

// While workers write to the descriptor, stdout itself, which the bodies
// and the threads they start print through, is a stream of the same kind:
// its lines too reach the descriptor whole, never cut by stdio's buffer
// filling in the middle of one. It is made once and kept, since a thread
// of a body may still hold it after the run.
pthread_mutex_t sharing_lock = PTHREAD_MUTEX_INITIALIZER;
// stdio's own lock of the shared stream already orders its writers; this
// one also says so to the thread sanitizer, which cannot see stdio's.
pthread_mutex_t shared_output_lock = PTHREAD_MUTEX_INITIALIZER;
int64_t sharing = 0;                 // workers whose own stream is open
FILE *stdout_of_program = nullptr;   // stdout before the first worker
FILE *shared_stdout = nullptr;
WorkerOutput *shared_stdout_output = nullptr;

ssize_t write_shared(void *cookie, const char *data, size_t size) {
    pthread_mutex_lock(&shared_output_lock);
    const ssize_t written = write_worker(cookie, data, size);
    pthread_mutex_unlock(&shared_output_lock);
    return written;
}

void start_sharing() {
    pthread_mutex_lock(&sharing_lock);
    if (sharing++ == 0) {
        whole_write_limit.store(stdout_to_file() || stdout_to_terminal() ? SIZE_MAX : PIPE_BUF);
        if (shared_stdout == nullptr) {
            cookie_io_functions_t io{};
            io.write = write_shared;  // never closed, so no close function
            // Short of memory, stdout stays the program's own stream.
            shared_stdout_output = new (std::nothrow) WorkerOutput;
            if (shared_stdout_output != nullptr)
                shared_stdout = fopencookie(shared_stdout_output, "w", io);
        }
        if (shared_stdout != nullptr) {
            fflush(stdout);
            stdout_of_program = stdout;
            stdout = shared_stdout;
        }
    }
    pthread_mutex_unlock(&sharing_lock);
}

void stop_sharing() {
    pthread_mutex_lock(&sharing_lock);
    if (--sharing == 0 && stdout_of_program != nullptr) {
        stdout = stdout_of_program;
        stdout_of_program = nullptr;
        // What the bodies printed, the end of an unfinished line included.
        flockfile(shared_stdout);
        fflush_unlocked(shared_stdout);
        pthread_mutex_lock(&shared_output_lock);
        std::string &pending = shared_stdout_output->pending;
        write_lines(pending.data(), pending.size());
        pending.clear();
        pthread_mutex_unlock(&shared_output_lock);
        funlockfile(shared_stdout);
    }
    pthread_mutex_unlock(&sharing_lock);
}

}  // namespace

FILE *open_worker_output() {
    cookie_io_functions_t io{};
    io.write = write_worker;
    io.close = close_worker;
    // Short of memory, the worker writes through stdout (null here).
    auto *output = new (std::nothrow) WorkerOutput;
    if (output == nullptr) return nullptr;
    worker_stream = fopencookie(output, "w", io);
    if (worker_stream == nullptr) {
        delete output;
    } else {
        setvbuf(worker_stream, output->buffer, _IOFBF, sizeof output->buffer);
        register_stream(worker_stream, nullptr);
        start_sharing();
    }
    return worker_stream;
}

FILE *worker_output() { return worker_stream; }

void publish_worker_output() {
    if (worker_stream != nullptr) fflush(worker_stream);
}

void close_worker_output() {
    // The program is ending: its end writes out what the stream holds.
    if (worker_stream == nullptr || !begin_output_change()) return;
    // Written out while still registered: a process forked meanwhile by
    // another worker's body finds the bytes in a registered stream, which
    // it discards, and never writes them a second time.
    fflush(worker_stream);
    register_stream(nullptr, worker_stream);
    fclose(worker_stream);
    worker_stream = nullptr;
    stop_sharing();
    end_output_change();
}

void forget_inherited_output() {
    const auto forget = [](FILE *stream) {
        // Only a stream that holds bytes is written to: each write costs a
        // forked child a copy of the page.
        if (stream != nullptr && __fpending(stream) != 0) __fpurge(stream);
    };
    // Worker streams are open only while standard output is shared (the
    // untouched part of the table, read, would cost a fault per page).
    if (sharing > 0)
        for (std::atomic<FILE *> &slot : registered) forget(slot.load(std::memory_order_relaxed));
    forget(shared_stdout);
    forget(stdout_of_program);
    forget(stdout);
    // The process writes its own output straight to its descriptor 1.
    if (stdout_of_program != nullptr && stdout == shared_stdout) stdout = stdout_of_program;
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
