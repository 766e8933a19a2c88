// --isolate: each test body runs in a child process of its own, whose
// reporters never run. The child sends its events to the parent through a
// pipe as they happen (diverted from the listeners), and the parent
// replays them through its own listeners at the test's place, so that
// every reporter shows the same with and without --isolate. What the
// child writes on its own standard output goes through a pipe of its own
// (child_output.h); each event carries how far that output had come, so
// the parent relays the output and the events in the order they happened. Standard error comes
// back through a pipe, to the parent's standard error in whole lines. The
// last event holds the child's counts and failure messages; a child that
// crashes, exits or runs past --timeout costs its test only, and loses
// nothing it sent before. Whatever the body started, in any process group
// or session, is killed before the test ends.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "check/counting.h"
#include "check/forms.h"
#include "core/descriptors.h"
#include "core/run_table.h"
#include "core/thread_owned.h"
#include "report/console.h"
#include "report/events.h"
#include "report/slot_log.h"
#include "run/parallel/state.h"
#include "run/runner.h"
#include "survive/child_output.h"
#include "survive/fork_gate.h"
#include "survive/fork_server.h"
#include "survive/survive.h"
#include "test_t_api.h"

namespace test_t {
namespace survive {

bool stray_process = false;

namespace {

// ---- the channel: what a thread keeps for all its children ----

// The events' pipe and the error's pipe (their read ends do not block; a
// child's end is seen by its pidfd, not by the end of its pipes, which a
// process it started, or the child of another worker, may hold open), and
// the child's standard output.
struct Channel {
    int events[2] = {-1, -1};
    int err[2] = {-1, -1};
    ChildOutput out;
    // The child's last events, read once it has ended: a child that ends
    // wakes its parent once, by its end.
    int result = -1;
    uint32_t serial = 0;  // of the last test, in each event's head
    ~Channel() {
        for (int fd : {events[0], events[1], err[0], err[1], result})
            if (fd >= 0) close(fd);
    }
};
thread_local ThreadOwned<Channel> own_channel;
// A worker's of a parallel isolated run: the channel made for its slot,
// which its fork server shares (null: the thread's own).
thread_local Channel *slot_channel = nullptr;
Channel &channel() { return slot_channel != nullptr ? *slot_channel : *own_channel; }
// The workers' channels of the parallel run under way.
Channel *worker_channels = nullptr;
int64_t worker_channel_count = 0;
// In a test's child: the channel of the thread that forked it, which every
// thread of the child sends through (a thread that the body starts has a
// channel of its own, never opened).
Channel *child_channel = nullptr;

bool open_pipe(int (&ends)[2]) {
    if (!open_private_pipe(ends)) return false;
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    return true;
}

// Which part failed, or null. The output's pipe is new for each test.
const char *open_channel(Channel &opened) {
    if (opened.events[0] < 0 && !open_pipe(opened.events)) return "pipe";
    if (opened.err[0] < 0 && !open_pipe(opened.err)) return "pipe";
    if (opened.result < 0)
        opened.result = above_std_descriptors(memfd_create("test_t-result", MFD_CLOEXEC));
    if (opened.result < 0) return "memfd_create";
    return opened.out.open_for_test();
}

// Hands everything a pipe holds now to use(data, size), in pieces of a
// small buffer (a parent's write to a stack page that a child shares
// costs a copy of the page).
template <typename Use>
void read_pipe(int fd, Use use) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            use(buffer, static_cast<size_t>(n));
            if (static_cast<size_t>(n) < sizeof buffer) return;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return;  // empty (EAGAIN), or closed
    }
}

// ---- the events' form: a head, then fields ----

enum class Kind : uint32_t { passed, failed, skip_note, skip_test, text, exception, result };

// `mark`: the bytes of standard output the child had written before the
// event.
struct Head {
    uint32_t kind;
    uint32_t serial;
    uint64_t size;  // of the fields that follow
    uint64_t mark;
};
// The fields: a number takes 8 bytes; a text its length, then its bytes and
// a NUL (so that the parent hands it on where it lies).

// In the child at its end: where its last events go in the result file.
uint64_t *result_at = nullptr;

// The child's side: an event goes out in one writev from the pieces the
// child holds, which allocates nothing (its every first write to a page
// of the parent's costs a copy of that page); the last ones go to the
// result file.
class Frame {
  public:
    Frame(Kind kind, uint64_t mark) {
        head_ = Head{static_cast<uint32_t>(kind), child_channel->serial, 0, mark};
        add(&head_, sizeof head_);
    }
    void number(uint64_t value) {
        if (numbers_used_ == max_numbers) return;
        numbers_[numbers_used_] = value;
        add(&numbers_[numbers_used_++], 8);
        head_.size += 8;
    }
    void text(const char *data, size_t size) {
        number(size);
        add(data, size);
        add(&nul_, 1);
        head_.size += size + 1;
    }
    void text(const char *data) { text(data, data != nullptr ? strlen(data) : 0); }
    // Sends it whole, or not at all when it has too many pieces (the
    // parent then sees a damaged event and stops reading the child's).
    void send() {
        if (count_ > max_pieces) return;
        size_t first = 0;
        while (first < count_) {
            const int pieces = static_cast<int>(count_ - first);
            const ssize_t n =
                result_at != nullptr
                    ? pwritev(child_channel->result, pieces_ + first, pieces,
                              static_cast<off_t>(*result_at))
                    : writev(child_channel->events[1], pieces_ + first, pieces);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            if (result_at != nullptr) *result_at += static_cast<uint64_t>(n);
            size_t done = static_cast<size_t>(n);
            while (first < count_ && done >= pieces_[first].iov_len) done -= pieces_[first++].iov_len;
            if (first < count_) {
                pieces_[first].iov_base = static_cast<char *>(pieces_[first].iov_base) + done;
                pieces_[first].iov_len -= done;
            }
        }
    }

  private:
    void add(const void *data, size_t size) {
        if (size == 0) return;
        if (count_ < max_pieces) pieces_[count_] = iovec{const_cast<void *>(data), size};
        ++count_;
    }
    static constexpr size_t max_pieces = 48;
    static constexpr size_t max_numbers = 12;
    Head head_;
    const char nul_ = '\0';
    iovec pieces_[max_pieces];
    size_t count_ = 0;
    uint64_t numbers_[max_numbers];
    size_t numbers_used_ = 0;
};

// The child's standard output so far: its stdio buffer goes out first.
uint64_t output_mark() {
    if (__fpending(stdout) != 0) fflush(stdout);
    return child_channel->out.written();
}

// In the child, in the listeners' place. The passing checks of one body
// with no output between them go as one event with their count. Threads
// that a body starts send one at a time.
struct Sender final : Listener {
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    struct Turn {
        std::atomic_flag &flag;
        explicit Turn(std::atomic_flag &f) : flag(f) {
            while (flag.test_and_set(std::memory_order_acquire)) sched_yield();
        }
        ~Turn() { flag.clear(std::memory_order_release); }
    };
    const char *passed_func = nullptr;
    uint64_t passed_count = 0;
    uint64_t passed_mark = 0;

    void send_passes() {
        if (passed_count == 0) return;
        Frame frame(Kind::passed, passed_mark);
        frame.text(passed_func);
        frame.number(passed_count);
        frame.send();
        passed_count = 0;
        // The last ones go to the result file, which the parent reads once
        // the child has ended: the output after them waits until then.
        if (result_at == nullptr) child_channel->out.release_hold();
    }
    // Each event but a pass: the passes before it go first.
    uint64_t mark() {
        send_passes();
        return output_mark();
    }
    void check_passed(const char *func) override {
        const Turn turn(busy);
        const uint64_t at = output_mark();
        if (passed_count != 0 && at == passed_mark &&
            (func == passed_func || strcmp(func, passed_func) == 0)) {
            ++passed_count;
            return;
        }
        send_passes();
        passed_func = func;
        passed_count = 1;
        passed_mark = at;
        // The parent holds back what is written after these passes until
        // it has them.
        child_channel->out.hold_after(at);
    }
    // An event of `kind` with its fields, in their order: texts and numbers.
    template <typename... Fields>
    void send(Kind kind, const Fields &...fields) {
        const Turn turn(busy);
        Frame frame(kind, mark());
        (put(frame, fields), ...);
        frame.send();
    }
    static void put(Frame &frame, const char *text) { frame.text(text); }
    static void put(Frame &frame, const std::string &text) { frame.text(text.data(), text.size()); }
    static void put(Frame &frame, int number) { frame.number(static_cast<uint64_t>(number)); }

    void check_failed(const CheckFailed &e) override { send(Kind::failed, e.func, e.message); }
    void skipped(const Skipped &e) override {
        send(Kind::skip_note, e.banner, e.file, e.line, e.func);
    }
    void test_skipped(const TestSkipped &e) override {
        send(Kind::skip_test, e.reason, e.file, e.line);
    }
    void text(const char *text, size_t size) override {
        const Turn turn(busy);
        Frame frame(Kind::text, mark());
        frame.text(text, size);
        frame.send();
    }
    void exception(const ExceptionEscaped &e) override { send(Kind::exception, e.what); }
};
Sender sender;
// The isolated child's own process (not a process its body started).
bool isolated_child = false;
Entry *child_entry = nullptr;
uint64_t passed_before = 0;
uint64_t failed_before = 0;

// The last event: the counts, how the body ended, the failure messages
// (when kept), then the child ends.
[[noreturn]] void send_result_and_end(bool passed, Ending ending, const char *detail,
                                      size_t detail_size, uint64_t extra_failed) {
    Entry &entry = *child_entry;
    // The body's threads send no more.
    while (sender.busy.test_and_set(std::memory_order_acquire)) sched_yield();
    uint64_t at = 0;
    result_at = &at;
    Frame frame(Kind::result, sender.mark());
    frame.number(passed ? 1 : 0);
    frame.number(passed_counter(entry) - passed_before);
    frame.number(failed_counter(entry) - failed_before + extra_failed);
    frame.number(static_cast<uint64_t>(ending));
    frame.text(detail, detail_size);
    frame.number(entry.failures.size());
    frame.send();
    // The messages, each an event of its own: a record of any size.
    for (const std::string &failure : entry.failures) {
        Frame message(Kind::result, 0);
        message.text(failure.data(), failure.size());
        message.send();
    }
    end_descendants();
    _exit(0);
}

// Set by a thread around its fork of a test's child: the fork hook then
// leaves the child to run_child.
thread_local bool forking_test = false;
// The program's SIGCHLD while a sequential run waits for a child, which
// gets it back.
KeptSigchld sequential_sigchld;

[[noreturn]] void run_child(void (*body)(void), Entry &entry) {
    forking_test = false;  // a process its body forks is a stray one
    sequential_sigchld.give_back();
    child_channel = &channel();
    enter_child(&entry);
    isolated_child = true;
    child_entry = &entry;
    // A group of its own, so that a timeout's signal reaches what the body
    // started; and the parent of what its body leaves (subreaper), so
    // that those are killed at its end, in any group or session.
    setpgid(0, 0);
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    // What the parent had buffered is the parent's to write.
    if (parallel_run_active.load(std::memory_order_relaxed)) forget_inherited_output();
    else __fpurge(stdout);
    if (dup2(channel().out.write_end(), STDOUT_FILENO) < 0 ||
        dup2(channel().err[1], STDERR_FILENO) < 0)
        _exit(127);
    // Each line reaches the pipe as it is written: a child killed for its
    // time loses nothing it printed. (A buffer of its own puts the stream
    // in the line mode whatever state the parent left it in.)
    static char line_buffer[4096];
    setvbuf(stdout, line_buffer, _IOLBF, sizeof line_buffer);
    divert_events(&sender);
    passed_before = passed_counter(entry);
    failed_before = failed_counter(entry);
    const bool passed = run_body(body);
    send_result_and_end(passed, Ending::returned, nullptr, 0, 0);
}

// ---- the parent's side ----

// What the parent learnt from the child's last event.
struct Result {
    bool received = false;
    bool passed = false;
    uint64_t passes = 0;
    uint64_t fails = 0;
    Ending ending = Ending::returned;
    std::string detail;
    uint64_t messages = 0;  // failure messages still to come
};

struct Fields {
    const char *at;
    const char *end;
    bool ok = true;
    uint64_t number() {
        uint64_t value = 0;
        if (end - at < 8) {
            ok = false;
            return 0;
        }
        memcpy(&value, at, 8);
        at += 8;
        return value;
    }
    // A text, NUL-terminated where it lies.
    const char *text(size_t &size) {
        size = static_cast<size_t>(number());
        if (!ok || size >= static_cast<size_t>(end - at) || at[size] != '\0') {
            ok = false;
            size = 0;
            return "";
        }
        const char *text = at;
        at += size + 1;
        return text;
    }
    const char *text() {
        size_t size;
        return text(size);
    }
};

// Reads the child's events and replays them on the calling thread, where
// its test runs.
struct Replay {
    Entry *entry;
    Result result;
    std::string inbox;    // the start of an event not read whole yet
    bool damaged = false; // an event that does not read: the rest is ignored

    // The child's last events, from the result file: up to its result and
    // the failure messages that follow it.
    void read_result() {
        // Small: a parent's write to a stack page that a child shares
        // costs a copy of the page.
        char buffer[1024];
        const ssize_t got = pread(channel().result, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        std::string large;
        uint64_t at = 0;
        while (!damaged && !(result.received && result.messages == 0)) {
            Head head;
            if (!fetch(buffer, static_cast<size_t>(got), at, sizeof head, large)) return;
            memcpy(&head, at + sizeof head <= static_cast<uint64_t>(got) ? buffer + at : large.data(),
                   sizeof head);
            if (head.serial != channel().serial || head.size > (uint64_t(1) << 40)) return;
            const uint64_t from = at + sizeof head;
            if (!fetch(buffer, static_cast<size_t>(got), from, static_cast<size_t>(head.size), large))
                return;
            const char *fields = from + head.size <= static_cast<uint64_t>(got) ? buffer + from
                                                                                : large.data();
            replay(static_cast<Kind>(head.kind), head.mark, Fields{fields, fields + head.size});
            at = from + head.size;
        }
    }
    // Whether `size` bytes at `at` are in `buffer`, or read into `large`.
    static bool fetch(const char *, size_t got, uint64_t at, size_t size, std::string &large) {
        if (at + size <= got) return true;
        large.resize(size);
        size_t done = 0;
        while (done < size) {
            const ssize_t n =
                pread(channel().result, &large[done], size - done, static_cast<off_t>(at + done));
            if (n > 0) done += static_cast<size_t>(n);
            else if (n < 0 && errno == EINTR) continue;
            else return false;
        }
        return true;
    }

    void read_events() {
        read_pipe(channel().events[0], [this](const char *data, size_t size) { take(data, size); });
    }

    // The output written so far, in whole lines, after the events sent
    // before it: its size is taken first, so that every event sent before
    // any of those bytes is in the pipe when it is read, and so is the
    // start of passes the child holds (before the events, which may hold
    // them). The bytes it took from the pipe.
    uint64_t relay_lines() {
        const uint64_t before = channel().out.taken();
        const uint64_t end = channel().out.written();
        const uint64_t held = channel().out.held_after();
        read_events();
        channel().out.relay_lines(end, held);
        return channel().out.taken() - before;
    }

    // Whole events are replayed where they were read; the start of one
    // waits in the inbox for its end.
    void take(const char *data, size_t size) {
        if (damaged) return;
        if (inbox.empty()) {
            const size_t used = take_events(data, size);
            if (!damaged) inbox.assign(data + used, size - used);
            return;
        }
        inbox.append(data, size);
        const size_t used = take_events(inbox.data(), inbox.size());
        if (damaged) inbox.clear();
        else inbox.erase(0, used);
    }

    // The bytes of the whole events at the start of `data`.
    size_t take_events(const char *data, size_t size) {
        size_t used = 0;
        while (!damaged && size - used >= sizeof(Head)) {
            Head head;
            memcpy(&head, data + used, sizeof head);
            if (head.serial != channel().serial || head.size > (uint64_t(1) << 40)) {
                damaged = true;
                return size;
            }
            if (size - used - sizeof head < head.size) break;  // not whole yet
            const char *fields = data + used + sizeof head;
            replay(static_cast<Kind>(head.kind), head.mark, Fields{fields, fields + head.size});
            used += sizeof head + static_cast<size_t>(head.size);
        }
        return used;
    }

    void replay(Kind kind, uint64_t mark, Fields f) {
        if (result.messages != 0) {
            size_t size;
            const char *message = f.text(size);
            if (f.ok && keep_failures) entry->failures.emplace_back(message, size);
            --result.messages;
            return;
        }
        channel().out.relay(mark, false);
        const char *label = entry->node->label;
        switch (kind) {
            case Kind::passed: {
                const char *func = f.text();
                const uint64_t count = f.number();
                if (f.ok)
                    for (uint64_t k = 0; k < count; ++k) emit_check_passed(func);
                break;
            }
            case Kind::failed: {
                const char *func = f.text();
                size_t size;
                const char *message = f.text(size);
                if (f.ok) emit_check_failed(CheckFailed{func, std::string(message, size)});
                break;
            }
            case Kind::skip_note: {
                const char *banner = f.text();
                const char *file = f.text();
                const int line = static_cast<int>(f.number());
                const char *func = f.text();
                if (!f.ok) break;
                entry->skipped = true;
                emit_skipped(Skipped{banner, file, line, func, entry});
                break;
            }
            case Kind::skip_test: {
                const char *reason = f.text();
                const char *file = f.text();
                const int line = static_cast<int>(f.number());
                if (!f.ok) break;
                entry->skip_test = true;
                entry->skip_reason = reason;
                emit_test_skipped(TestSkipped{entry, label, reason, file, line});
                break;
            }
            case Kind::text: {
                size_t size;
                const char *text = f.text(size);
                if (f.ok) emit_text(text, size);
                break;
            }
            case Kind::exception: {
                size_t size;
                const char *what = f.text(size);
                if (f.ok) emit_exception(ExceptionEscaped{label, std::string(what, size)});
                break;
            }
            case Kind::result: {
                Result r;
                r.passed = f.number() != 0;
                r.passes = f.number();
                r.fails = f.number();
                r.ending = static_cast<Ending>(f.number());
                r.detail = f.text();
                r.messages = f.number();
                r.received = f.ok;
                if (f.ok) result = r;
                else damaged = true;
                break;
            }
            default: damaged = true;
        }
        if (!f.ok) damaged = true;
    }
};

void cannot_isolate(const Entry &entry, const char *what) {
    fprintf(stderr, "test_t: cannot start a process for %s: %s: %s; it runs in this process\n",
            entry.node->label, what, strerror(errno));
}

// The child's standard error goes on in whole lines.
struct ErrorRelay {
    std::string pending;
    void drain() {
        read_pipe(channel().err[0], [this](const char *data, size_t size) { add(data, size); });
    }
    void add(const char *data, size_t size) {
        const char *last = static_cast<const char *>(memrchr(data, '\n', size));
        if (last == nullptr) {
            pending.append(data, size);
            return;
        }
        const size_t whole = static_cast<size_t>(last - data) + 1;
        if (pending.empty()) {
            fwrite(data, 1, whole, stderr);
        } else {
            pending.append(data, whole);
            fwrite(pending.data(), 1, pending.size(), stderr);
            pending.clear();
        }
        pending.append(data + whole, size - whole);
    }
    void finish() {
        if (!pending.empty()) fwrite(pending.data(), 1, pending.size(), stderr);
        pending.clear();
    }
};

// How the child ended: its wait status, and whether its time ran out.
struct ChildEnd {
    int status = 0;
    bool timed_out = false;
};

// How often the output of a child that runs on is handed on at least. The
// parent also wakes when the output's pipe has bytes; after a relay that
// took little (a child that prints a line now and then), it lets the
// pipe fill for a short while, so that it does not wake for every line.
constexpr int relay_every_ms = 20;
constexpr int output_nap_ms = 2;
constexpr uint64_t busy_relay = 64 * 1024;

// Replays the child's events and relays its output while it runs, and
// reaps it, killing its group when it runs past --timeout (SIGTERM, then
// SIGKILL after a grace period). A child that the thread's fork server
// forked (`served`) is reaped there: its end is the server's word.
ChildEnd wait_for_child(pid_t pid, bool served, Replay &replay, ErrorRelay &errors) {
    ChildEnd end;
    // Without a pidfd (an old kernel), the child is looked at every
    // millisecond, and its pipes are read once more after its end.
    const int pidfd = served ? served_end() : static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const int64_t limit_ms =
        timeout_seconds > 0 ? static_cast<int64_t>(timeout_seconds * 1000 + 0.5) : -1;
    int64_t deadline = limit_ms >= 0 ? clock_ms() + (limit_ms > 0 ? limit_ms : 1) : -1;
    int stage = 0;  // 1: SIGTERM sent, 2: SIGKILL sent
    bool reaped = false;
    int64_t next_relay = clock_ms() + relay_every_ms;
    bool watch_output = true;
    int64_t watch_again = 0;
    while (!reaped) {
        // The pidfd comes first: poll looks at the descriptors in order, so
        // once it says the child has ended, the pipes it looks at after
        // hold everything the child wrote.
        struct pollfd polled[4] = {{pidfd, POLLIN, 0},
                                   {channel().events[0], POLLIN, 0},
                                   {channel().err[0], POLLIN, 0},
                                   {watch_output ? channel().out.read_end() : -1, POLLIN, 0}};
        int wait_ms = pidfd >= 0 ? relay_every_ms : 1;
        for (const int64_t until : {deadline, watch_output ? int64_t(-1) : watch_again}) {
            if (until < 0) continue;
            const int64_t left = until - clock_ms();
            const int ms = left > 0 ? static_cast<int>(left) : 0;
            if (ms < wait_ms) wait_ms = ms;
        }
        gate_pause();
        const int ready = poll(pidfd >= 0 ? polled : polled + 1, pidfd >= 0 ? 4 : 3, wait_ms);
        gate_resume();
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0 && polled[1].revents != 0) replay.read_events();
        if (ready > 0 && polled[2].revents != 0) errors.drain();
        if ((ready > 0 && polled[3].revents != 0) || clock_ms() >= next_relay) {
            if (replay.relay_lines() < busy_relay && watch_output) {
                watch_output = false;
                watch_again = clock_ms() + output_nap_ms;
            }
            next_relay = clock_ms() + relay_every_ms;
        }
        if (!watch_output && clock_ms() >= watch_again) watch_output = true;
        if (deadline >= 0 && clock_ms() >= deadline) {
            if (stage == 0) {
                end.timed_out = true;
                kill(-pid, SIGTERM);
                stage = 1;
                deadline = clock_ms() + 200;  // the grace period
            } else {
                kill(-pid, SIGKILL);
                stage = 2;
                deadline = -1;
            }
        }
        if (served && polled[0].revents != 0) {
            served_status(pid, end.status);
            reaped = true;
        } else if (pidfd < 0 || polled[0].revents != 0) {
            const pid_t done = waitpid(pid, &end.status, WNOHANG);
            if (done == pid) reaped = true;
            else if (done < 0 && errno != EINTR) break;
        }
    }
    if (pidfd < 0) {
        replay.read_events();
        errors.drain();
    }
    if (served && !reaped) {
        served_status(pid, end.status);
        reaped = true;
    }
    while (!reaped) {
        if (waitpid(pid, &end.status, 0) == pid) reaped = true;
        else if (errno != EINTR) break;
    }
    if (pidfd >= 0 && !served) close(pidfd);
    return end;
}

// The fork hook: a process that the framework did not start for a test
// (a body's fork) is stray until enter_child says otherwise; neither kind
// writes what the report's streams held at the fork.
struct Silent final : Listener {};
Silent silent;

void on_fork_in_child() {
    // A test's child writes as few pages as it can: each costs a copy.
    if (forking_test) return;
    stray_process = true;
    isolated_child = false;
    forget_inherited_output();
    divert_events(&silent);
}

}  // namespace

void make_worker_channels(int64_t workers) {
    release_worker_channels();
    worker_channels = new (std::nothrow) Channel[static_cast<size_t>(workers)];
    worker_channel_count = worker_channels != nullptr ? workers : 0;
}

bool open_worker_channel(int64_t slot) {
    if (slot < 0 || slot >= worker_channel_count) return false;
    Channel &opened = worker_channels[slot];
    // The output's count, which its children write, is made now: the
    // server forked next shares it. Each test opens its own pipe.
    if (open_channel(opened) != nullptr) return false;
    opened.out.close_pipe();
    return true;
}

void use_worker_channel(int64_t slot) {
    slot_channel = slot >= 0 && slot < worker_channel_count ? &worker_channels[slot] : nullptr;
}

void release_worker_channels() {
    delete[] worker_channels;
    worker_channels = nullptr;
    worker_channel_count = 0;
}

pid_t framework_fork() {
    forking_test = true;
    const pid_t pid = gated_fork();
    forking_test = false;
    return pid;
}

[[noreturn]] void run_test_child(void (*body)(void), Entry &entry, uint32_t serial,
                                 int output_read, int output_write) {
    channel().serial = serial;
    channel().out.use_pipe(output_read, output_write);
    run_child(body, entry);
}

void watch_forks() {
    static bool watching = false;
    if (!watching) watching = pthread_atfork(nullptr, nullptr, on_fork_in_child) == 0;
}

[[noreturn]] void end_stray_process(int status) {
    fflush(nullptr);
    _exit(status);
}

void end_descendants() {
    if (!isolated_child) return;
    for (int round = 0; round < 10000; ++round) {
        const pid_t done = waitpid(-1, nullptr, WNOHANG);
        if (done > 0) continue;
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return;  // none left
        // Some live on: kill each, with its group. With /proc missing,
        // the ones in the child's own group still go.
        bool listed = false;
        const int list = open_private("/proc/thread-self/children", O_RDONLY);
        if (list >= 0) {
            char text[4096];
            const ssize_t n = read(list, text, sizeof text - 1);
            close(list);
            long pid = 0;
            for (ssize_t k = 0; k < (n > 0 ? n : 0); ++k) {
                if (text[k] >= '0' && text[k] <= '9') {
                    pid = pid * 10 + (text[k] - '0');
                } else if (pid > 0) {
                    kill(static_cast<pid_t>(pid), SIGKILL);
                    kill(-static_cast<pid_t>(pid), SIGKILL);
                    listed = true;
                    pid = 0;
                }
            }
        }
        // Without /proc, or with children of another thread only, the
        // child does not wait for ever.
        if (!listed) return;
        waitpid(-1, nullptr, 0);
    }
}

void child_exiting(int status) {
    if (stray_process) end_stray_process(status);
    if (!isolated_child) return;
    // What the body sent stays sent; its end is the wait status's.
    while (sender.busy.test_and_set(std::memory_order_acquire)) sched_yield();
    sender.send_passes();
    fflush(stdout);
    end_descendants();
    _exit(status);
}

void child_thread_exited() {
    if (!isolated_child) return;
    static const char message[] = "the body ended its thread (pthread_exit)";
    keep_failure(message);
    send_result_and_end(false, Ending::exited, message, sizeof message - 1, 1);
}

bool run_isolated(void (*body)(void), bool &passed) {
    Entry *entry = running_entry;
    if (entry == nullptr) return false;
    const int64_t slot = parallel_run_active.load(std::memory_order_acquire) ? calling_slot() : -1;
    // A worker's first test takes the channel and the fork server made
    // for its slot; then its children come from that server.
    const bool has_server = slot >= 0 && take_server(slot);
    if (const char *what = open_channel(channel())) {
        cannot_isolate(*entry, what);
        return false;
    }
    ++channel().serial;
    pid_t pid = -1;
    const bool served = has_server && serve_test(*entry, body, channel().serial,
                                                 channel().out.read_end(),
                                                 channel().out.write_end(), pid);
    if (!served) {
        Entry *const child = entry_for_child(entry);
        // Under -p the disposition is the whole process's: only a run
        // on one thread changes it.
        if (slot < 0) sequential_sigchld.take();
        pid = framework_fork();
        if (pid == 0) run_child(body, *child);
    }
    if (pid < 0) {
        sequential_sigchld.give_back();
        cannot_isolate(*entry, "fork");
        channel().out.close_pipe();
        return false;
    }
    note_child(pid);
    Replay replay{entry, {}, {}, false};
    ErrorRelay errors;
    const ChildEnd end = wait_for_child(pid, served, replay, errors);
    sequential_sigchld.give_back();
    forget_child(pid);
    kill(-pid, SIGKILL);  // whatever the body left running in its group
    // Everything the child sent and wrote, in order.
    replay.read_result();
    channel().out.relay(channel().out.written(), false);
    channel().out.close_pipe();
    errors.finish();

    const Result &result = replay.result;
    const bool whole = result.received && result.messages == 0 && !end.timed_out &&
                       WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0;
    if (whole) {
        passed_counter(*entry) += result.passes;
        failed_counter(*entry) += result.fails;
        passed = result.passed;
        if (result.ending != Ending::returned) {
            entry->ending = result.ending;
            emit_test_aborted(TestAborted{entry, entry->node->label, slot, result.ending,
                                          result.detail.c_str()});
        }
        return true;
    }
    // The child ended before it handed its results over.
    char detail[160];
    const int status = end.status;
    if (end.timed_out) {
        entry->ending = Ending::timed_out;
        snprintf(detail, sizeof detail, "after %s s", timeout_text != nullptr ? timeout_text : "?");
        entry->error = std::string("timeout ") + detail;
    } else if (WIFSIGNALED(status)) {
        entry->ending = Ending::crashed;
        snprintf(detail, sizeof detail, "%s", signal_text(WTERMSIG(status)));
        entry->error = detail;
    } else {
        entry->ending = Ending::exited;
        snprintf(detail, sizeof detail, "exit status %d", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        entry->error = detail;
    }
    emit_test_aborted(TestAborted{entry, entry->node->label, slot, entry->ending, detail});
    keep_failure(entry->error);
    count_check(false);
    passed = false;
    return true;
}

}  // namespace survive
}  // namespace test_t
