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
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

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

void put_u64(std::string &out, uint64_t value) { out.append(reinterpret_cast<const char *>(&value), 8); }
void put_text(std::string &out, const std::string &text) {
    put_u64(out, text.size());
    out += text;
}

struct Reader {
    const std::string &in;
    size_t at = 0;
    bool ok = true;
    uint64_t u64() {
        uint64_t value = 0;
        if (at + 8 > in.size()) {
            ok = false;
            return 0;
        }
        memcpy(&value, in.data() + at, 8);
        at += 8;
        return value;
    }
    std::string text() {
        const uint64_t size = u64();
        if (!ok || size > in.size() - at) {
            ok = false;
            return {};
        }
        std::string value = in.substr(at, size);
        at += size;
        return value;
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

[[noreturn]] void run_child(void (*body)(void), Entry &entry, int out, int err, uint64_t serial,
                            size_t captured_from) {
    in_child = true;
    reset_child_signals();
    // A group of its own, so that what the body starts goes with it.
    setpgid(0, 0);
    // What the parent had buffered is the parent's to write.
    __fpurge(stdout);
    // The pipes' other descriptors stay open: the child's end closes
    // them all, and the parent sees the end of its output when the last
    // writer is gone.
    if (dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(127);
    // Each line reaches the parent as it is written: a child killed for
    // its time loses nothing it printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const uint64_t passed_before = passed_counter(entry);
    const uint64_t failed_before = failed_counter(entry);
    const bool passed = run_body(body);
    fflush(stdout);
    std::string record(magic, sizeof magic);
    put_u64(record, serial);
    put_u64(record, 0);  // the record's size, set below
    put_u64(record, passed ? 1 : 0);
    put_u64(record, passed_counter(entry) - passed_before);
    put_u64(record, failed_counter(entry) - failed_before);
    put_u64(record, entry.skipped ? 1 : 0);
    put_u64(record, entry.failures.size());
    for (const std::string &failure : entry.failures) put_text(record, failure);
    const std::string *sink = captured_lines();
    put_text(record, sink != nullptr && sink->size() >= captured_from ? sink->substr(captured_from)
                                                                      : std::string());
    record.append(magic, sizeof magic);
    const uint64_t size = record.size();
    memcpy(&record[sizeof magic + 8], &size, 8);
    size_t done = 0;
    while (done < record.size()) {
        const ssize_t n = pwrite(result_file.fd, record.data() + done, record.size() - done,
                                 static_cast<off_t>(done));
        if (n > 0) done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else _exit(126);
    }
    _exit(0);
}

// The record of the child of test `serial`, or empty.
std::string read_record(uint64_t serial) {
    std::string record;
    char head[sizeof magic + 16];
    if (pread(result_file.fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return {};
    uint64_t got = 0, size = 0;
    memcpy(&got, head + sizeof magic, 8);
    memcpy(&size, head + sizeof magic + 8, 8);
    if (memcmp(head, magic, sizeof magic) != 0 || got != serial || size < 2 * sizeof magic + 16 ||
        size > (uint64_t(1) << 40))
        return {};
    record.resize(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(result_file.fd, &record[done], size - done, static_cast<off_t>(done));
        if (n > 0) done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else return {};
    }
    if (memcmp(record.data() + size - sizeof magic, magic, sizeof magic) != 0) return {};
    return record;
}

int64_t clock_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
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

// One read of what poll found there; false once the writers are gone.
bool drain_once(int fd, Relay &relay) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            relay.add(buffer, static_cast<size_t>(n));
            return true;
        }
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

// What is left in a pipe once the child is gone; a grandchild's later
// lines are not waited for.
void drain_left(int fd, Relay &relay) {
    for (;;) {
        struct pollfd polled{fd, POLLIN, 0};
        if (poll(&polled, 1, 0) <= 0 || !drain_once(fd, relay)) return;
    }
}

void cannot_isolate(const Entry &entry, const char *what) {
    fprintf(stderr, "test_t: cannot start a process for %s: %s: %s; it runs in this process\n",
            entry.node->label, what, strerror(errno));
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
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        cannot_isolate(*entry, "pipe");
        return false;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        cannot_isolate(*entry, "pipe");
        close(out[0]);
        close(out[1]);
        return false;
    }
    std::string *sink = captured_lines();
    const size_t captured_from = sink != nullptr ? sink->size() : 0;
    const uint64_t serial = ++result_file.serial;
    const pid_t pid = fork();
    if (pid < 0) {
        cannot_isolate(*entry, "fork");
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        return false;
    }
    if (pid == 0) {
        run_child(body, *entry, out[1], err[1], serial, captured_from);
    }
    setpgid(pid, pid);
    note_child(pid);
    close(out[1]);
    close(err[1]);

    Relay relays[2] = {{stream, {}}, {stderr, {}}};
    const int64_t limit_ms =
        timeout_seconds > 0 ? static_cast<int64_t>(timeout_seconds * 1000 + 0.5) : -1;
    int64_t deadline = limit_ms >= 0 ? clock_ms() + (limit_ms > 0 ? limit_ms : 1) : -1;
    int stage = 0;  // 1: SIGTERM sent, 2: SIGKILL sent
    bool timed_out = false, reaped = false;
    int status = 0;
    int fds[2] = {out[0], err[0]};
    while (!reaped) {
        if (fds[0] < 0 && fds[1] < 0 && deadline < 0) {
            // Both pipes are closed and no time limit runs: just wait.
            if (waitpid(pid, &status, 0) == pid) reaped = true;
            else if (errno != EINTR) break;
            continue;
        }
        struct pollfd polled[2];
        int which[2];
        nfds_t count = 0;
        for (int k = 0; k < 2; ++k)
            if (fds[k] >= 0) {
                which[count] = k;
                polled[count++] = pollfd{fds[k], POLLIN, 0};
            }
        // A grandchild may hold the pipes open: look at the child now and then.
        int wait_ms = 50;
        if (deadline >= 0) {
            const int64_t left = deadline - clock_ms();
            if (left < wait_ms) wait_ms = left > 0 ? static_cast<int>(left) : 0;
        }
        const int ready = poll(polled, count, wait_ms);
        if (ready < 0 && errno != EINTR) break;
        bool closed = false;
        for (nfds_t k = 0; k < count && ready > 0; ++k) {
            if (polled[k].revents == 0) continue;
            if (!drain_once(polled[k].fd, relays[which[k]])) {
                fds[which[k]] = -1;
                closed = true;
            }
        }
        if (deadline >= 0 && clock_ms() >= deadline) {
            if (stage == 0) {
                timed_out = true;
                kill(-pid, SIGTERM);
                stage = 1;
                deadline = clock_ms() + 200;  // the grace period
            } else {
                kill(-pid, SIGKILL);
                stage = 2;
                deadline = -1;
            }
        }
        if (ready == 0 || closed || count == 0) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) reaped = true;
            else if (done < 0 && errno != EINTR) break;
        }
    }
    for (int k = 0; k < 2; ++k)
        if (fds[k] >= 0) drain_left(fds[k], relays[k]);
    while (!reaped) {
        if (waitpid(pid, &status, 0) == pid) reaped = true;
        else if (errno != EINTR) break;
    }
    forget_child(pid);
    kill(-pid, SIGKILL);  // whatever the body left running in its group
    close(out[0]);
    close(err[0]);
    relays[0].finish();
    relays[1].finish();

    if (!timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        const std::string record = read_record(serial);
        Reader reader{record};
        reader.at = sizeof magic + 16;
        passed = reader.u64() != 0;
        const uint64_t passes = reader.u64();
        const uint64_t fails = reader.u64();
        const bool skipped = reader.u64() != 0;
        const uint64_t failures = reader.u64();
        std::vector<std::string> messages;
        for (uint64_t k = 0; k < failures && reader.ok; ++k) messages.push_back(reader.text());
        const std::string captured = reader.text();
        if (reader.ok) {
            passed_counter(*entry) += passes;
            failed_counter(*entry) += fails;
            entry->skipped = entry->skipped || skipped;
            for (std::string &message : messages) entry->failures.push_back(std::move(message));
            if (sink != nullptr) sink->append(captured);
            return true;
        }
    }
    // The child ended before it handed its results over.
    char detail[160];
    const char *word = "EXIT";
    if (timed_out) {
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
