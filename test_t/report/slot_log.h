// A slot's report stream in a parallel run: what is written goes to the
// slot's log file and is also kept in memory, so that a log that cannot
// be opened or written loses no line at the merge.
#ifndef TEST_T_SLOT_LOG_H
#define TEST_T_SLOT_LOG_H

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>

namespace test_t {

// An append-only buffer of fixed chunks that are never moved: one thread
// appends, and any thread (a crash handler included) may read the bytes
// up to published(), the length of its complete lines. The appending
// thread may drop the chunks before an offset (their bytes are kept
// elsewhere, in the log file); a reader that freeze()s the buffer first
// never meets a chunk being freed.
class LineBuffer {
public:
    LineBuffer() = default;
    LineBuffer(const LineBuffer &) = delete;
    LineBuffer &operator=(const LineBuffer &) = delete;
    ~LineBuffer();
    // Appends what memory can take: fewer bytes than `size` (the first
    // ones) when no chunk can be had.
    size_t append(const char *data, size_t size);
    size_t size() const { return size_; }
    size_t published() const { return published_.load(std::memory_order_acquire); }
    // The bytes before this offset are no longer in memory.
    size_t dropped() const { return dropped_.load(std::memory_order_acquire); }
    // The bytes held in memory.
    size_t held() const { return size_ - dropped_.load(std::memory_order_relaxed); }
    // Frees the whole chunks that end at `offset` or before it; nothing
    // once the buffer is frozen. Called by the appending thread.
    void drop_before(size_t offset);
    // No chunk is dropped from now on; returns once none is being freed
    // by another thread. Signal-safe.
    void freeze();
    // Calls out(data, size) on the bytes [from, to), chunk by chunk, from
    // dropped() on; it neither allocates nor locks.
    template <typename Out>
    void visit(size_t from, size_t to, Out out) const;
    // Calls out(data, size) on every byte held, in order, chunk by chunk,
    // and frees each chunk once out has returned: out must have written
    // the bytes elsewhere by then. The buffer holds nothing afterwards
    // (dropped() == size()). For the one thread left that uses the buffer,
    // when no reader (a crash handler) may come any more.
    template <typename Out>
    void drain(Out out);
    // Makes the buffer's next chunk ahead of the appending thread, from
    // another thread, when that chunk is one mapped with its pages in
    // place and none is ready yet; the next append that needs a chunk of
    // that size takes it. True when it made one.
    bool prepare_next();
    // No chunk is made ahead from now on; one that is ready is freed.
    void end_preparing();

private:
    // Chunks grow from 4 KiB to 1 MiB, so that a slot that writes little
    // holds little. From 64 KiB on, a chunk is mapped with its pages
    // already in place: one system call instead of a page fault for every
    // 4 KiB of the report.
    struct Chunk {
        std::atomic<Chunk *> next{nullptr};
        size_t start;     // the offset of data[0] in the buffer
        size_t capacity;
        size_t mapped;    // the size of its mapping, or 0 when on the heap
        char data[1];     // capacity bytes
    };
    // Null when no memory can be had, even for a smaller chunk.
    static Chunk *new_chunk(size_t capacity);
    static void free_chunk(Chunk *chunk);
    // The chunk for the next append that needs one of `capacity` bytes.
    Chunk *next_chunk(size_t capacity);
    std::atomic<Chunk *> head_{nullptr};
    Chunk *tail_ = nullptr;
    size_t size_ = 0;  // bytes appended
    std::atomic<size_t> published_{0};
    std::atomic<size_t> dropped_{0};
    std::atomic<bool> frozen_{false};
    // The thread that frees chunks now (a marker of its own), or null.
    std::atomic<const void *> freeing_{nullptr};
    // The chunk made ahead by another thread, not yet in the list; the
    // size the next chunk will have (0 before the first); whether chunks
    // are still made ahead.
    std::atomic<Chunk *> spare_{nullptr};
    std::atomic<size_t> next_capacity_{0};
    std::atomic<bool> preparing_ended_{false};
};

template <typename Out>
void LineBuffer::visit(size_t from, size_t to, Out out) const {
    for (const Chunk *c = head_.load(std::memory_order_acquire); c != nullptr && c->start < to;
         c = c->next.load(std::memory_order_acquire)) {
        const size_t at = c->start;
        if (at + c->capacity <= from) continue;
        const size_t begin = from > at ? from - at : 0;
        const size_t end = to - at < c->capacity ? to - at : c->capacity;
        if (end > begin) out(c->data + begin, end - begin);
    }
}

template <typename Out>
void LineBuffer::drain(Out out) {
    Chunk *c = head_.load(std::memory_order_relaxed);
    while (c != nullptr) {
        Chunk *next = c->next.load(std::memory_order_relaxed);
        const size_t end = next != nullptr ? next->start : size_;
        if (end > c->start) out(c->data, end - c->start);
        head_.store(next, std::memory_order_relaxed);
        dropped_.store(end, std::memory_order_relaxed);
        free_chunk(c);
        c = next;
    }
    tail_ = nullptr;
}

struct SlotLog {
    std::string name;
    int fd = -1;                       // the named log file, or -1
    bool file_failed = false;          // a write to the file failed; it is incomplete
    bool created = false;              // the file exists on disk (for -r)
    // The file is written at the end, and only if the run keeps it: a run
    // that removes its logs (-r) writes their lines to standard output
    // only, once, instead of to the file first.
    bool written_at_end = false;
    LineBuffer kept;                   // every byte written to the stream
    std::atomic<size_t> file_done{0};  // the bytes of `kept` written to the file
};

// Opens the log named `name` for update, truncated, and returns the slot's
// stream; a symlink at the name, or anything but a regular file of one
// link, is refused. Says on standard error when the file cannot be opened
// or is refused, and then keeps the lines in memory only. The stream is
// unbuffered: each line goes into `kept` at once, so that a crash handler
// finds it there. With `written_at_end`, the file is written only by
// settle_slot_log or an abnormal end.
FILE *open_slot_log(SlotLog &log, const char *name, bool written_at_end = false);
// What a write to the slot's stream does, without the stream: the report's
// own lines take this way.
void append_to_slot_log(SlotLog &log, const char *data, size_t size);
// Past this many bytes in memory, a slot's lines go to its file (when it
// can be written) and only the last of them stay in memory: the merge
// reads the others back from the file.
constexpr size_t slot_log_memory = 4 * 1024 * 1024;
// Calls out(data, size) on every byte the slot's stream took up to `to`,
// in order: those only on disk read back into `buffer`, then those in
// memory. False when the file could not be read back.
template <typename Out>
bool visit_slot_log(const SlotLog &log, size_t to, char *buffer, size_t buffer_size, Out out);
// The same for an abnormal end: the buffer is frozen first, then read up
// to what it published, with system calls only; `to` says how far.
template <typename Out>
bool visit_slot_log_abnormally(SlotLog &log, size_t &to, Out out);
// The abnormal end reads the slot logs and the workers' streams while the
// other workers still run. It calls freeze_outputs first: no log is opened
// and no worker stream closed after it (a worker then leaves its stream
// and its log as they are), and it waits, a bounded time, for those under
// way, so that it reads a settled table. Safe in a signal handler.
void freeze_outputs();
// A thread that writes outside the slot logs (the progress bar) writes
// between these two: the abnormal end waits for a write under way, and
// begin_output_change is false once that end has begun.
bool begin_output_change();
void end_output_change();
// For a thread the abnormal end has stopped: it sleeps until the program ends.
[[noreturn]] void wait_for_the_end();
// Flushes and closes the stream, reporting a file that was not written in
// full. `stream` must come from open_slot_log.
void close_slot_log(SlotLog &log, FILE *stream);
// Once the run knows whether it keeps its logs: a log written at the end
// gets its lines when kept; its file is closed either way.
void settle_slot_log(SlotLog &log, bool kept_on_disk);
// Writes to the log file, with write(2) only, the bytes of `kept` up to
// `to` (what visit_slot_log_abnormally read) beyond what the file holds,
// then `tail` (a line of the caller's) after them. For the paths that end
// the program abnormally.
void finish_slot_log_abnormally(SlotLog &log, size_t to, const char *tail, size_t tail_size);

bool read_back(const SlotLog &log, size_t from, size_t to, char *buffer, size_t buffer_size,
               bool (*out)(void *, const char *, size_t), void *context);

template <typename Out>
bool visit_slot_log(const SlotLog &log, size_t to, char *buffer, size_t buffer_size, Out out) {
    const size_t dropped = log.kept.dropped();
    bool read = true;
    if (dropped > 0)
        read = read_back(log, 0, dropped < to ? dropped : to, buffer, buffer_size,
                         [](void *context, const char *data, size_t size) {
                             (*static_cast<Out *>(context))(data, size);
                             return true;
                         },
                         &out);
    log.kept.visit(dropped, to, out);
    return read;
}

// The abnormal end's buffer for what is read back from the files.
extern char abnormal_read_buffer[4096];

template <typename Out>
bool visit_slot_log_abnormally(SlotLog &log, size_t &to, Out out) {
    log.kept.freeze();
    to = log.kept.published();
    return visit_slot_log(log, to, abnormal_read_buffer, sizeof abnormal_read_buffer, out);
}

// While the workers of an ordered run write their logs, the main thread,
// which only waits for them, makes each log's next chunk ahead of it with
// its pages in place, so that the workers' time goes to their lines and
// not to the kernel's page allocation. begin_chunk_supply comes before the
// workers start: true when the supply pays, that is when the process may
// run on more processors than it has workers (else the main thread would
// take a worker's). supply_chunks(logs, count, writers) then makes chunks
// for logs[0..count) until `writers` SuppliedWriter scopes have ended.
bool begin_chunk_supply(int64_t workers);
void supply_chunks(SlotLog *logs, size_t count, int64_t writers);
// Held by a worker while it writes its log. At its end (a return, or the
// unwinding of pthread_exit), the log takes no more chunks made ahead and
// the supplier hears of it.
class SuppliedWriter {
public:
    explicit SuppliedWriter(SlotLog &log) : log_(log) {}
    SuppliedWriter(const SuppliedWriter &) = delete;
    SuppliedWriter &operator=(const SuppliedWriter &) = delete;
    ~SuppliedWriter();

private:
    SlotLog &log_;
};

// In a run that is not ordered, workers share standard output. Each one
// writes its lines through a stream of its own, handed to the descriptor
// in whole lines before every body, so that the workers do not wait on
// the lock of one stdio stream. open_worker_output gives the calling
// worker's stream; publish_worker_output writes out what it holds;
// close_worker_output publishes and closes it.
FILE *open_worker_output();
void publish_worker_output();
void close_worker_output();
// The calling worker's stream from open_worker_output, or null.
FILE *worker_output();
// Writes, with write(2) only, the whole lines that the workers' streams
// (and standard output's own buffer) hold and have not handed over yet:
// for the paths that end the program abnormally.
void write_pending_worker_output();
// In a process just forked: drops what the report's streams (standard
// output, the workers' streams) hold, which is the parent's to write, and
// gives standard output back its own stream.
void forget_inherited_output();
// Writes what a stdio stream's buffer holds (only up to its last newline
// when `whole_lines`) to `fd`, with write(2) only.
void write_stream_buffer(FILE *stream, int fd, bool whole_lines);

}  // namespace test_t

#endif
