#include "report/sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/descriptors.h"
#include "core/options.h"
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
// failed or skipped, dropped when it passed.
// Each slot's hold lives as long as the program: the end of a run that
// cannot go on writes the held lines of its test, also after an exit in a
// body, when the thread's own variables are gone.
thread_local bool holding = false;
thread_local ThreadOwned<std::string> own_hold;  // a thread that runs no test of a slot
thread_local std::string *slot_hold = nullptr;
std::string &hold() { return slot_hold != nullptr ? *slot_hold : *own_hold; }
std::string *slot_holds = nullptr;  // by slot + 1 (0: a sequential run)
size_t slot_hold_count = 0;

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

}  // namespace

FILE *report_stream() {
    if (!parallel_run_active.load(std::memory_order_acquire)) return stdout;
    // An isolated test's child hands its lines to the parent.
    if (survive::in_child) return stdout;
    if (!test_t_ordered) {
        FILE *own = worker_output();
        return own != nullptr ? own : stdout;
    }
    const int64_t slot = calling_slot();
    // A thread that owns no slot has no log: its lines go to standard output.
    if (slot < 0 || slot > test_t_parallel_nb || test_t_f_ou_th == nullptr || test_t_f_ou_th[slot] == nullptr)
        return stdout;
    return test_t_f_ou_th[slot];
}

namespace {
thread_local std::string *capture_sink = nullptr;
}  // namespace

void capture_lines(std::string *sink) { capture_sink = sink; }

std::string *captured_lines() { return capture_sink; }

const std::string *held_lines(int64_t slot) {
    const size_t i = slot < 0 ? 0 : static_cast<size_t>(slot) + 1;
    return i < slot_hold_count && !slot_holds[i].empty() ? &slot_holds[i] : nullptr;
}

namespace sink {

void prepare(int64_t threads) {
    const size_t slots = static_cast<size_t>(threads > 0 ? threads : 0) + 2;
    if (quiet && slot_hold_count < slots) {
        delete[] slot_holds;
        slot_holds = new std::string[slots];
        slot_hold_count = slots;
    }
}

void put_now(const char *bytes, size_t size) {
    FILE *stream = report_stream();
    // A slot's log stream is unbuffered: its bytes go straight to the log.
    if (test_t_ordered && parallel_run_active.load(std::memory_order_acquire)) {
        const int64_t slot = calling_slot();
        if (slot >= 0 && slot <= test_t_parallel_nb && test_t_f_ou_th[slot] == stream && slot_logs != nullptr) {
            append_to_slot_log(slot_logs[slot], bytes, size);
            return;
        }
    }
    fwrite(bytes, 1, size, stream);
}

void put(const char *bytes, size_t size) {
    if (holding) {
        hold().append(bytes, size);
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
    hold().clear();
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
        put_now(hold().data(), hold().size());
        publish();
    }
    hold().clear();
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
