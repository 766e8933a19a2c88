// --isolate: each test body runs in a child process of its own. The
// child's standard output and error come back through pipes that the
// parent drains while it waits: the output is written by the parent at
// the test's place in the report, the error to the parent's standard
// error, both in whole lines. The child hands its counts, skip, failure
// messages and captured text over through a file in memory, then _exits. A child that
// crashes, exits or runs past --timeout costs its test only.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "check/counting.h"
#include "check/forms.h"
#include "core/run_table.h"
#include "report/console.h"
#include "report/slot_log.h"
#include "run/parallel/state.h"
#include "run/runner.h"
#include "survive/survive.h"
#include "test_t_api.h"

namespace test_t {
namespace survive {
namespace {

constexpr char magic[4] = {'T', 'T', 'R', '1'};

struct Reader {
    const char *in;
    size_t size;
    size_t at = 0;
    bool ok = true;
    uint64_t u64() {
        uint64_t value = 0;
        if (at + 8 > size) {
            ok = false;
            return 0;
        }
        memcpy(&value, in + at, 8);
        at += 8;
        return value;
    }
    // The next text, left where it is.
    std::pair<const char *, size_t> text() {
        const uint64_t length = u64();
        if (!ok || length > size - at) {
            ok = false;
            return {in, 0};
        }
        const char *begin = in + at;
        at += length;
        return {begin, static_cast<size_t>(length)};
    }
};

// The result record of a child goes into a file in memory that each
// thread keeps for its children: one write in the child and one read in
// the parent, however long the record, instead of a pipe per test. The
// record begins with the serial number of its test, so that a child that
// died before it wrote leaves no stale record behind.
struct ResultFile {
    int fd = -1;
    uint64_t serial = 0;
    ~ResultFile() {
        if (fd >= 0) close(fd);
    }
};
thread_local ResultFile result_file;

bool open_result_file() {
    if (result_file.fd >= 0) return true;
    result_file.fd = memfd_create("test_t-result", MFD_CLOEXEC);
    return result_file.fd >= 0;
}

// What a child hands over, in the order of its record: the magic, the
// test's serial, the record's size, the verdict, the counts, the skip and
// its reason, the failure messages, the captured text, the magic again. A
// number takes 8 bytes, a text its length and then its bytes.
struct ChildResult {
    uint64_t serial;
    bool passed;
    uint64_t passes;
    uint64_t fails;
    const Entry *entry;
    const char *captured;
    size_t captured_size;
};

template <class Out>
void put_record(Out &out, const ChildResult &result, uint64_t size) {
    const Entry &entry = *result.entry;
    out.add(magic, sizeof magic);
    out.add_u64(result.serial);
    out.add_u64(size);
    out.add_u64(result.passed ? 1 : 0);
    out.add_u64(result.passes);
    out.add_u64(result.fails);
    out.add_u64(entry.skipped ? 1 : 0);
    out.add_u64(entry.skip_test ? 1 : 0);
    out.add_text(entry.skip_reason.data(), entry.skip_reason.size());
    out.add_u64(entry.failures.size());
    for (const std::string &failure : entry.failures) out.add_text(failure.data(), failure.size());
    out.add_text(result.captured, result.captured_size);
    out.add(magic, sizeof magic);
}

// The size of a record, which its head holds: put_record into this first.
struct RecordSize {
    uint64_t bytes = 0;
    void add(const void *, size_t size) { bytes += size; }
    void add_u64(uint64_t) { bytes += 8; }
    void add_text(const char *, size_t size) { bytes += 8 + size; }
};

// The record goes out in one pwritev from pieces the child already has:
// no allocation in the child, whose every first write to a page of the
// parent's costs a copy of that page.
class RecordWriter {
  public:
    void add(const void *data, size_t size) {
        if (size == 0) return;
        if (count_ == max_pieces) flush();
        pieces_[count_++] = iovec{const_cast<void *>(data), size};
    }
    // A number kept by the writer until the record is out.
    void add_u64(uint64_t value) {
        if (numbers_used_ == max_numbers) flush();
        numbers_[numbers_used_] = value;
        add(&numbers_[numbers_used_++], 8);
    }
    void add_text(const char *data, size_t size) {
        add_u64(size);
        add(data, size);
    }
    void flush() {
        size_t first = 0;
        while (first < count_) {
            const ssize_t n = pwritev(result_file.fd, pieces_ + first,
                                      static_cast<int>(count_ - first), static_cast<off_t>(at_));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) _exit(126);
            at_ += static_cast<uint64_t>(n);
            size_t done = static_cast<size_t>(n);
            while (first < count_ && done >= pieces_[first].iov_len) done -= pieces_[first++].iov_len;
            if (first < count_) {
                pieces_[first].iov_base = static_cast<char *>(pieces_[first].iov_base) + done;
                pieces_[first].iov_len -= done;
            }
        }
        count_ = 0;
        numbers_used_ = 0;
    }

  private:
    static constexpr size_t max_pieces = 64;
    static constexpr size_t max_numbers = 32;
    iovec pieces_[max_pieces];
    size_t count_ = 0;
    uint64_t numbers_[max_numbers];
    size_t numbers_used_ = 0;
    uint64_t at_ = 0;  // of the file, written so far
};

[[noreturn]] void run_child(void (*body)(void), Entry &entry, int out, int err, uint64_t serial,
                            size_t captured_from) {
    enter_child(&entry);
    // A group of its own, so that what the body starts goes with it.
    setpgid(0, 0);
    // What the parent had buffered is the parent's to write.
    __fpurge(stdout);
    // The parent sees the child's end by its pidfd, so the other
    // descriptors of the pipes may stay open.
    if (dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(127);
    // Each line reaches the parent as it is written: a child killed for
    // its time loses nothing it printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const uint64_t passed_before = passed_counter(entry);
    const uint64_t failed_before = failed_counter(entry);
    const bool passed = run_body(body);
    fflush(stdout);
    const std::string *sink = captured_lines();
    const bool has_captured = sink != nullptr && sink->size() >= captured_from;
    const ChildResult result{serial,
                             passed,
                             passed_counter(entry) - passed_before,
                             failed_counter(entry) - failed_before,
                             &entry,
                             has_captured ? sink->data() + captured_from : nullptr,
                             has_captured ? sink->size() - captured_from : 0};
    RecordSize size;
    put_record(size, result, 0);
    RecordWriter record;
    put_record(record, result, size.bytes);
    record.flush();
    _exit(0);
}

// The record of the child of test `serial`: in `small` when it fits (the
// common case, one read and no allocation), else in `large`; empty when
// there is none.
std::pair<const char *, size_t> read_record(uint64_t serial, char (&small)[1024],
                                            std::string &large) {
    const std::pair<const char *, size_t> none{small, 0};
    const ssize_t got = pread(result_file.fd, small, sizeof small, 0);
    constexpr size_t head = sizeof magic + 16;
    if (got < static_cast<ssize_t>(head)) return none;
    uint64_t number = 0, size = 0;
    memcpy(&number, small + sizeof magic, 8);
    memcpy(&size, small + sizeof magic + 8, 8);
    if (memcmp(small, magic, sizeof magic) != 0 || number != serial ||
        size < 2 * sizeof magic + 16 || size > (uint64_t(1) << 40))
        return none;
    const char *record = small;
    if (size > static_cast<uint64_t>(got)) {
        large.assign(small, static_cast<size_t>(got));
        size_t done = large.size();
        large.resize(size);
        while (done < size) {
            const ssize_t n =
                pread(result_file.fd, &large[done], size - done, static_cast<off_t>(done));
            if (n > 0) done += static_cast<size_t>(n);
            else if (n < 0 && errno == EINTR) continue;
            else return none;
        }
        record = large.data();
    }
    if (memcmp(record + size - sizeof magic, magic, sizeof magic) != 0) return none;
    return {record, static_cast<size_t>(size)};
}

// A child's lines go on to their stream in whole lines.
struct Relay {
    FILE *stream;
    std::string pending;
    void add(const char *data, size_t size) {
        const char *last = static_cast<const char *>(memrchr(data, '\n', size));
        if (last == nullptr) {
            pending.append(data, size);
            return;
        }
        const size_t whole = static_cast<size_t>(last - data) + 1;
        if (pending.empty()) {
            fwrite(data, 1, whole, stream);
        } else {
            pending.append(data, whole);
            fwrite(pending.data(), 1, pending.size(), stream);
            pending.clear();
        }
        pending.append(data + whole, size - whole);
    }
    void finish() {
        if (!pending.empty()) fwrite(pending.data(), 1, pending.size(), stream);
        pending.clear();
    }
};

// The pipes that bring a child's standard output and error back, kept by
// each thread for all its children: their read ends do not block, and the
// end of a child is seen by its pidfd, not by the end of its pipes (which
// a grandchild, or the child of another worker, may hold open).
struct ChildPipes {
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    ~ChildPipes() {
        for (int fd : {out[0], out[1], err[0], err[1]})
            if (fd >= 0) close(fd);
    }
};
thread_local ChildPipes child_pipes;

bool open_child_pipes() {
    if (child_pipes.out[0] >= 0) return true;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    child_pipes.out[0] = out[0];
    child_pipes.out[1] = out[1];
    child_pipes.err[0] = err[0];
    child_pipes.err[1] = err[1];
    return true;
}

// Everything the pipe holds now.
void drain(int fd, Relay &relay) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            relay.add(buffer, static_cast<size_t>(n));
            if (static_cast<size_t>(n) < sizeof buffer) return;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return;  // empty (EAGAIN), or closed
    }
}

void cannot_isolate(const Entry &entry, const char *what) {
    fprintf(stderr, "test_t: cannot start a process for %s: %s: %s; it runs in this process\n",
            entry.node->label, what, strerror(errno));
}

// How the child ended: its wait status, and whether its time ran out.
struct ChildEnd {
    int status = 0;
    bool timed_out = false;
};

// Relays the child's lines while it runs and reaps it, killing its group
// when it runs past --timeout (SIGTERM, then SIGKILL after a grace period).
ChildEnd wait_for_child(pid_t pid, Relay (&relays)[2]) {
    ChildEnd end;
    // Without a pidfd (an old kernel), the child is looked at every
    // millisecond.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const int64_t limit_ms =
        timeout_seconds > 0 ? static_cast<int64_t>(timeout_seconds * 1000 + 0.5) : -1;
    int64_t deadline = limit_ms >= 0 ? clock_ms() + (limit_ms > 0 ? limit_ms : 1) : -1;
    int stage = 0;  // 1: SIGTERM sent, 2: SIGKILL sent
    bool reaped = false;
    const int pipes[2] = {child_pipes.out[0], child_pipes.err[0]};
    while (!reaped) {
        // The pidfd comes first: poll looks at the descriptors in order, so
        // once it says the child has ended, the pipes it looks at after
        // hold everything the child wrote.
        struct pollfd polled[3] = {{pidfd, POLLIN, 0}, {pipes[0], POLLIN, 0}, {pipes[1], POLLIN, 0}};
        int wait_ms = pidfd >= 0 ? -1 : 1;
        if (deadline >= 0) {
            const int64_t left = deadline - clock_ms();
            const int until = left > 0 ? static_cast<int>(left) : 0;
            if (wait_ms < 0 || until < wait_ms) wait_ms = until;
        }
        const int ready = poll(pidfd >= 0 ? polled : polled + 1, pidfd >= 0 ? 3 : 2, wait_ms);
        if (ready < 0 && errno != EINTR) break;
        for (int k = 0; k < 2 && ready > 0; ++k)
            if (polled[k + 1].revents != 0) drain(pipes[k], relays[k]);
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
        if (pidfd < 0 || polled[0].revents != 0) {
            const pid_t done = waitpid(pid, &end.status, WNOHANG);
            if (done == pid) reaped = true;
            else if (done < 0 && errno != EINTR) break;
        }
    }
    // Without a pidfd, what the child wrote just before its end.
    if (pidfd < 0)
        for (int k = 0; k < 2; ++k) drain(pipes[k], relays[k]);
    while (!reaped) {
        if (waitpid(pid, &end.status, 0) == pid) reaped = true;
        else if (errno != EINTR) break;
    }
    if (pidfd >= 0) close(pidfd);
    return end;
}

}  // namespace

bool run_isolated(void (*body)(void), bool &passed) {
    Entry *entry = running_entry;
    if (entry == nullptr) return false;
    FILE *stream = report_stream();
    if (!open_result_file()) {
        cannot_isolate(*entry, "memfd_create");
        return false;
    }
    if (!open_child_pipes()) {
        cannot_isolate(*entry, "pipe");
        return false;
    }
    std::string *sink = captured_lines();
    const size_t captured_from = sink != nullptr ? sink->size() : 0;
    const uint64_t serial = ++result_file.serial;
    Entry *const child_entry = entry_for_child(entry);
    const pid_t pid = fork();
    if (pid < 0) {
        cannot_isolate(*entry, "fork");
        return false;
    }
    if (pid == 0) {
        run_child(body, *child_entry, child_pipes.out[1], child_pipes.err[1], serial,
                  captured_from);
    }
    note_child(pid);
    Relay relays[2] = {{stream, {}}, {stderr, {}}};
    const ChildEnd end = wait_for_child(pid, relays);
    forget_child(pid);
    kill(-pid, SIGKILL);  // whatever the body left running in its group
    relays[0].finish();
    relays[1].finish();

    char small[1024];
    std::string large;
    const std::pair<const char *, size_t> record =
        !end.timed_out && WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0
            ? read_record(serial, small, large)
            : std::pair<const char *, size_t>{small, 0};
    if (record.second != 0) {
        Reader reader{record.first, record.second};
        reader.at = sizeof magic + 16;
        passed = reader.u64() != 0;
        const uint64_t passes = reader.u64();
        const uint64_t fails = reader.u64();
        const bool skipped = reader.u64() != 0;
        const bool skip_test = reader.u64() != 0;
        const std::pair<const char *, size_t> skip_reason = reader.text();
        const uint64_t failures = reader.u64();
        // Read in full before anything is taken, so that a damaged record
        // changes nothing.
        const size_t messages_at = reader.at;
        for (uint64_t k = 0; k < failures && reader.ok; ++k) reader.text();
        const std::pair<const char *, size_t> captured = reader.text();
        if (reader.ok) {
            passed_counter(*entry) += passes;
            failed_counter(*entry) += fails;
            entry->skipped = entry->skipped || skipped;
            if (skip_test) {
                entry->skip_test = true;
                entry->skip_reason.assign(skip_reason.first, skip_reason.second);
            }
            reader.at = messages_at;
            for (uint64_t k = 0; k < failures; ++k) {
                const std::pair<const char *, size_t> message = reader.text();
                entry->failures.emplace_back(message.first, message.second);
            }
            if (sink != nullptr) sink->append(captured.first, captured.second);
            return true;
        }
    }
    // The child ended before it handed its results over.
    char detail[160];
    const char *word = "EXIT";
    const int status = end.status;
    if (end.timed_out) {
        word = "TIMEOUT";
        snprintf(detail, sizeof detail, "after %s s", timeout_text != nullptr ? timeout_text : "?");
        entry->error = std::string("timeout ") + detail;
    } else if (WIFSIGNALED(status)) {
        word = "CRASH";
        snprintf(detail, sizeof detail, "%s", signal_text(WTERMSIG(status)));
        entry->error = detail;
    } else {
        snprintf(detail, sizeof detail, "exit status %d", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        entry->error = detail;
    }
    write_linef(Colour::fail, Paint::lead, "===== %s %s %s\n", word, entry->node->label, detail);
    keep_failure(entry->error);
    count_check(false);
    passed = false;
    return true;
}

}  // namespace survive
}  // namespace test_t
