#include "report/sink.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/descriptors.h"
#include "core/options.h"
#include "core/run_table.h"
#include "core/run_control.h"
#include "core/thread_owned.h"
#include "report/slot_log.h"
#include "report/std_streams.h"
#include "run/parallel/state.h"
#include "run/parallel/tables.h"
#include "survive/survive.h"

namespace test_t {
namespace {

// Under --quiet a test's lines are held until its verdict: kept when it
// failed or skipped, dropped when it passed. A hold keeps up to
// `hold_in_memory` bytes in memory; past that its bytes go, in order, to an
// unlinked file of its own (made when first needed, kept for its next
// tests), so that a test printing without end costs disk, not memory.
// Each slot's hold lives as long as the program: the end of a run that
// cannot go on writes the held lines of its test, also after an exit in a
// body, when the thread's own variables are gone.
constexpr size_t hold_in_memory = 1 << 20;

}  // namespace

struct sink::Hold {
    std::string text;  // the bytes after the `spilled` ones in the file
    int file = -1;
    size_t spilled = 0;
    Hold() = default;
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;
    ~Hold() {
        if (file >= 0) close(file);
    }
};

namespace {
using sink::Hold;

thread_local bool holding = false;
thread_local ThreadOwned<Hold> own_hold;  // a thread that runs no test of a slot
thread_local Hold *slot_hold = nullptr;
Hold &hold() { return slot_hold != nullptr ? *slot_hold : *own_hold; }
Hold *slot_holds = nullptr;  // by slot + 1 (0: a sequential run)
size_t slot_hold_count = 0;

std::atomic<bool> hold_trouble_said{false};

// Said once in a run: `format` takes the reason.
void say_hold_trouble(const char *format, int error) {
    if (hold_trouble_said.exchange(true)) return;
    fprintf(stderr, format, strerror(error));
}

// An unlinked file in $TMPDIR (else /tmp), else an anonymous one in
// memory; -1 with errno set when neither can be made.
int open_spill_file() {
    const char *dir = getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = "/tmp";
    const int fd = open_private(dir, O_TMPFILE | O_RDWR, 0600);
    if (fd >= 0) return fd;
    return above_std_descriptors(memfd_create("test_t-hold", MFD_CLOEXEC));
}

bool write_at(int fd, const char *bytes, size_t size, size_t offset) {
    while (size > 0) {
        const ssize_t n = pwrite(fd, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<size_t>(n);
    }
    return true;
}

// Moves the hold's text, then `bytes`, to its file; false with errno set
// when they could not all be written (what the file held stays valid).
bool spill(Hold &h, const char *bytes, size_t size) {
    if (h.file < 0) h.file = open_spill_file();
    if (h.file < 0) return false;
    if (!write_at(h.file, h.text.data(), h.text.size(), h.spilled)) return false;
    if (!write_at(h.file, bytes, size, h.spilled + h.text.size())) return false;
    h.spilled += h.text.size() + size;
    h.text.clear();
    return true;
}

void put_now_from(const char *bytes, size_t size);

// Writes out what the hold keeps, in order, and empties it.
void release_hold(Hold &h) {
    char chunk[16 * 1024];  // no allocation: this may run short of memory
    size_t done = 0;
    while (done < h.spilled) {
        const size_t want = h.spilled - done < sizeof chunk ? h.spilled - done : sizeof chunk;
        const ssize_t n = pread(h.file, chunk, want, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            say_hold_trouble("test_t: cannot read back the lines that -q held in a file: %s\n",
                              n == 0 ? EIO : errno);
            break;
        }
        put_now_from(chunk, static_cast<size_t>(n));
        done += static_cast<size_t>(n);
    }
    put_now_from(h.text.data(), h.text.size());
}

// Empties the hold, its file too (kept open for the next test).
void drop_hold(Hold &h) {
    if (h.spilled > 0 && ftruncate(h.file, 0) != 0) {
        close(h.file);
        h.file = -1;
    }
    h.spilled = 0;
    h.text.clear();
}

void hold_bytes(Hold &h, const char *bytes, size_t size) {
    if (h.text.size() + size <= hold_in_memory) {
        h.text.append(bytes, size);
        return;
    }
    if (spill(h, bytes, size)) return;
    // Nothing is lost: what is held is printed, and the rest of the test
    // as it comes.
    say_hold_trouble(
        "test_t: cannot spill to a file the lines that -q holds: %s; they are printed instead\n", errno);
    release_hold(h);
    put_now_from(bytes, size);
    drop_hold(h);
    holding = false;
}

// What was printed before a test starts is written out then, on a
// terminal or a pipe: a live log shows which test runs, and the output of
// processes a body starts comes after its RUN line. Standard output that is
// a regular file is written when its 64 KiB buffer fills (nobody reads it
// line by line while it grows; writes of whole buffers cost the kernel a
// third of a write per test). A worker's own stream (unordered runs) is
// written out before a test that follows a slow one, before every test of
// a repeated run (whose rounds follow one another), and at least every
// `worker_batch` tests: its lines interleave with other workers' in whole
// lines, and tests of microseconds do not each cost a write that the
// workers contend for in the kernel. To a regular file, as in a sequential
// run, a worker's stream is written when its buffer fills. The crash
// handler and exit write what these buffers hold.
constexpr unsigned worker_batch = 16;
thread_local unsigned tests_since_publish = 0;
thread_local bool last_test_slow = true;

void publish() {
    if (worker_output() == nullptr) {
        FILE *stream = report_stream();
        if (stream != stdout || !stdout_to_file()) fflush(stream);
        return;
    }
    if (repeat != 1 ||
        (!stdout_to_file() && (last_test_slow || ++tests_since_publish >= worker_batch))) {
        publish_worker_output();
        tests_since_publish = 0;
    }
}

// The owned stream of a reporter such as TAP, and its copy.
int stream_fd = STDOUT_FILENO;
int save_fd = -1;
std::string save_name;
std::atomic<bool> save_failed{false};
std::atomic<int> stream_error{0};

void note_stream_error() {
    int none = 0;
    stream_error.compare_exchange_strong(none, errno != 0 ? errno : EIO);
}

// The place that a thread started by a test's body took from its starter;
// it holds while that test's run goes on.
thread_local sink::LinePlace started_place{false, -1, nullptr, false, nullptr, nullptr};
thread_local unsigned check_reports = 0;  // CheckReport scopes alive

const sink::LinePlace *live_started_place() {
    return started_place.inherited && check_reports > 0 && checked_entry() != nullptr
               ? &started_place
               : nullptr;
}

int64_t report_slot() {
    const sink::LinePlace *place = live_started_place();
    return place != nullptr ? place->slot : calling_slot();
}

}  // namespace

FILE *report_stream() {
    if (!parallel_run_active.load(std::memory_order_acquire)) return stdout;
    // An isolated test's child hands its lines to the parent.
    if (survive::in_child) return stdout;
    if (!test_t_ordered) {
        const sink::LinePlace *place = live_started_place();
        FILE *own = place != nullptr ? place->worker : worker_output();
        return own != nullptr ? own : stdout;
    }
    const int64_t slot = report_slot();
    // A thread that owns no slot has no log: its lines go to standard output.
    if (slot < 0 || slot > test_t_parallel_nb || test_t_f_ou_th == nullptr || test_t_f_ou_th[slot] == nullptr)
        return stdout;
    return test_t_f_ou_th[slot];
}

namespace {
thread_local std::string *capture_sink = nullptr;
}  // namespace

void capture_lines(std::string *sink) { capture_sink = sink; }

std::string *captured_lines() {
    const sink::LinePlace *place = live_started_place();
    return place != nullptr ? place->capture : capture_sink;
}

size_t copy_held_lines(int64_t slot, char *into, size_t room) {
    const size_t i = slot < 0 ? 0 : static_cast<size_t>(slot) + 1;
    if (i >= slot_hold_count) return 0;
    const Hold &h = slot_holds[i];
    size_t done = 0;
    while (done < room && done < h.spilled) {
        const size_t want = h.spilled - done < room - done ? h.spilled - done : room - done;
        const ssize_t n = pread(h.file, into + done, want, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done;
        done += static_cast<size_t>(n);
    }
    const size_t rest = h.text.size() < room - done ? h.text.size() : room - done;
    memcpy(into + done, h.text.data(), rest);
    return done + rest;
}

namespace {
void put_now_from(const char *bytes, size_t size) { sink::put_now(bytes, size); }
}  // namespace

namespace sink {

LinePlace line_place() {
    if (started_place.inherited && checked_entry() != nullptr) return started_place;
    const bool parallel = parallel_run_active.load(std::memory_order_acquire);
    return LinePlace{true, parallel ? calling_slot() : -1, parallel ? worker_output() : nullptr,
                     holding, &hold(), capture_sink};
}

void inherit_line_place(const LinePlace &place) { started_place = place; }

CheckReport::CheckReport() { ++check_reports; }
CheckReport::~CheckReport() { --check_reports; }

void prepare(int64_t threads) {
    const size_t slots = static_cast<size_t>(threads > 0 ? threads : 0) + 2;
    if (quiet && slot_hold_count < slots) {
        delete[] slot_holds;
        slot_holds = new Hold[slots];
        slot_hold_count = slots;
    }
}

void put_now(const char *bytes, size_t size) {
    FILE *stream = report_stream();
    // A slot's log stream is unbuffered: its bytes go straight to the log.
    if (test_t_ordered && parallel_run_active.load(std::memory_order_acquire)) {
        const int64_t slot = report_slot();
        if (slot >= 0 && slot <= test_t_parallel_nb && test_t_f_ou_th[slot] == stream && slot_logs != nullptr) {
            append_to_slot_log(slot_logs[slot], bytes, size);
            return;
        }
    }
    fwrite(bytes, 1, size, stream);
}

void put(const char *bytes, size_t size) {
    const LinePlace *place = live_started_place();
    if (place != nullptr ? place->holding : holding) {
        hold_bytes(place != nullptr ? *place->hold : hold(), bytes, size);
        return;
    }
    put_now(bytes, size);
}

void flush() { fflush(report_stream()); }

void put_outside(const char *bytes, size_t size) { fwrite(bytes, 1, size, stdout); }

void flush_outside() { fflush(stdout); }

void test_starting(int64_t slot) {
    if (!quiet) return;
    const size_t i = slot < 0 ? 0 : static_cast<size_t>(slot) + 1;
    slot_hold = i < slot_hold_count ? &slot_holds[i] : nullptr;
    drop_hold(hold());
    holding = true;
}

void test_started() {
    if (!holding) publish();
}

void test_ended(bool keep_held, int64_t nanoseconds) {
    last_test_slow = nanoseconds >= 1000 * 1000;
    if (!holding) return;
    holding = false;
    if (keep_held) {
        release_hold(hold());
        publish();
    }
    drop_hold(hold());
}

void own_stream(int fd) { stream_fd = fd; }

bool save_stream_to(const char *name) {
    if (save_fd >= 0) return true;
    save_name = name;
    save_fd = open_private(name, O_WRONLY | O_CREAT | O_TRUNC);
    if (save_fd >= 0) return true;
    fprintf(stderr, "test_t: cannot open save file '%s': %s\n", name, strerror(errno));
    return false;
}

void write_stream(const char *data, size_t size) {
    if (!write_all(stream_fd, data, size)) note_stream_error();
    if (save_fd >= 0 && !write_all(save_fd, data, size)) save_failed.store(true);
}

void write_stream_pieces(const struct iovec *pieces, int count) {
    size_t total = 0;
    for (int i = 0; i < count; ++i) total += pieces[i].iov_len;
    // One write when it takes them all (the usual case).
    const ssize_t n = writev(stream_fd, pieces, count);
    if (n < 0 || static_cast<size_t>(n) != total) {
        size_t done = n > 0 ? static_cast<size_t>(n) : 0;
        for (int i = 0; i < count; ++i) {
            const size_t skip = done < pieces[i].iov_len ? done : pieces[i].iov_len;
            done -= skip;
            if (!write_all(stream_fd, static_cast<const char *>(pieces[i].iov_base) + skip,
                             pieces[i].iov_len - skip)) {
                note_stream_error();
                break;
            }
        }
    }
    if (save_fd >= 0)
        for (int i = 0; i < count; ++i)
            if (!write_all(save_fd, static_cast<const char *>(pieces[i].iov_base), pieces[i].iov_len))
                save_failed.store(true);
}

bool release_stream() {
    stream_fd = STDOUT_FILENO;
    if (save_fd >= 0) {
        if (close(save_fd) != 0) save_failed.store(true);
        save_fd = -1;
    }
    bool saved = true;
    if (save_failed.exchange(false)) {
        fprintf(stderr, "test_t: cannot write save file '%s' in full\n", save_name.c_str());
        saved = false;
    }
    if (const int error = stream_error.exchange(0)) note_stdout_error(error);
    return saved;
}

}  // namespace sink
}  // namespace test_t
