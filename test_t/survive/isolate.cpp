// --isolate: each test body runs in a child process of its own. The
// child's standard output comes back through a pipe that the parent
// drains while it waits, and is written by the parent at the test's place
// in the report; the child hands its counts, skip, failure messages and
// captured text over through a second pipe, then _exits. A child that
// crashes, exits or runs past --timeout costs its test only.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

uint64_t &pass_counter(Entry &entry) { return passed_counter(entry); }
uint64_t &fail_counter(Entry &entry) { return failed_counter(entry); }

[[noreturn]] void run_child(void (*body)(void), Entry &entry, int out, int result,
                            size_t captured_from) {
    in_child = true;
    reset_child_signals();
    // A group of its own, so that what the body starts goes with it.
    setpgid(0, 0);
    fflush(stdout);
    if (dup2(out, STDOUT_FILENO) < 0) _exit(127);
    close(out);
    // Each line reaches the parent as it is written: a child killed for
    // its time loses nothing it printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const uint64_t passed_before = pass_counter(entry);
    const uint64_t failed_before = fail_counter(entry);
    const bool passed = run_body(body);
    fflush(stdout);
    std::string record(magic, sizeof magic);
    put_u64(record, passed ? 1 : 0);
    put_u64(record, pass_counter(entry) - passed_before);
    put_u64(record, fail_counter(entry) - failed_before);
    put_u64(record, entry.skipped ? 1 : 0);
    put_u64(record, entry.failures.size());
    for (const std::string &failure : entry.failures) put_text(record, failure);
    const std::string *sink = captured_lines();
    put_text(record, sink != nullptr && sink->size() >= captured_from ? sink->substr(captured_from)
                                                                      : std::string());
    record.append(magic, sizeof magic);
    write_fully(result, record.data(), record.size());
    _exit(0);
}

int64_t clock_ms() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The child's lines go to the report stream in whole lines.
struct Relay {
    FILE *stream;
    std::string pending;
    void add(const char *data, size_t size) {
        pending.append(data, size);
        const size_t last = pending.rfind('\n');
        if (last == std::string::npos) return;
        fwrite(pending.data(), 1, last + 1, stream);
        pending.erase(0, last + 1);
    }
    void finish() {
        if (!pending.empty()) fwrite(pending.data(), 1, pending.size(), stream);
        pending.clear();
    }
};

// Reads what is there; false once the writers are gone.
bool drain(int fd, Relay *relay, std::string *into) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            if (relay != nullptr) relay->add(buffer, static_cast<size_t>(n));
            if (into != nullptr) into->append(buffer, static_cast<size_t>(n));
            if (static_cast<size_t>(n) < sizeof buffer) return true;
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

}  // namespace

bool run_isolated(void (*body)(void), bool &passed) {
    Entry *entry = running_entry;
    if (entry == nullptr) return false;
    FILE *stream = report_stream();
    // Nothing buffered is inherited twice.
    fflush(stream);
    if (stream != stdout) fflush(stdout);
    int out[2], result[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        fprintf(stderr, "test_t: cannot isolate %s: %s; it runs in this process\n",
                entry->node->label, strerror(errno));
        return false;
    }
    if (pipe2(result, O_CLOEXEC) != 0) {
        fprintf(stderr, "test_t: cannot isolate %s: %s; it runs in this process\n",
                entry->node->label, strerror(errno));
        close(out[0]);
        close(out[1]);
        return false;
    }
    std::string *sink = captured_lines();
    const size_t captured_from = sink != nullptr ? sink->size() : 0;
    const pid_t pid = fork();
    if (pid < 0) {
        fprintf(stderr, "test_t: cannot start a process for %s: %s; it runs in this process\n",
                entry->node->label, strerror(errno));
        for (int fd : {out[0], out[1], result[0], result[1]}) close(fd);
        return false;
    }
    if (pid == 0) {
        close(out[0]);
        close(result[0]);
        run_child(body, *entry, out[1], result[1], captured_from);
    }
    setpgid(pid, pid);
    note_child(pid);
    close(out[1]);
    close(result[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(result[0], F_SETFL, O_NONBLOCK);

    Relay relay{stream, {}};
    std::string record;
    const int64_t limit_ms =
        timeout_seconds > 0 ? static_cast<int64_t>(timeout_seconds * 1000 + 0.5) : -1;
    int64_t deadline = limit_ms >= 0 ? clock_ms() + (limit_ms > 0 ? limit_ms : 1) : -1;
    int stage = 0;  // 1: SIGTERM sent, 2: SIGKILL sent
    bool timed_out = false, reaped = false;
    int status = 0;
    int fds[2] = {out[0], result[0]};
    while (fds[0] >= 0 || fds[1] >= 0) {
        struct pollfd polled[2];
        nfds_t count = 0;
        for (int fd : fds)
            if (fd >= 0) polled[count++] = pollfd{fd, POLLIN, 0};
        // A grandchild may hold the pipes open: look at the child now and then.
        int wait_ms = 50;
        if (deadline >= 0) {
            const int64_t left = deadline - clock_ms();
            if (left < wait_ms) wait_ms = left > 0 ? static_cast<int>(left) : 0;
        }
        const int ready = poll(polled, count, wait_ms);
        if (ready < 0 && errno != EINTR) break;
        for (nfds_t k = 0; k < count && ready > 0; ++k) {
            if (polled[k].revents == 0) continue;
            const bool is_out = polled[k].fd == out[0];
            if (!drain(polled[k].fd, is_out ? &relay : nullptr, is_out ? nullptr : &record))
                fds[is_out ? 0 : 1] = -1;
        }
        if (deadline >= 0 && clock_ms() >= deadline && !reaped) {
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
        if (!reaped && (ready == 0 || fds[0] < 0 || fds[1] < 0)) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) reaped = true;
        }
        if (reaped) {
            // What is left in the pipes; a grandchild's later lines are not waited for.
            if (fds[0] >= 0) drain(fds[0], &relay, nullptr);
            if (fds[1] >= 0) drain(fds[1], nullptr, &record);
            break;
        }
    }
    while (!reaped) {
        if (waitpid(pid, &status, 0) == pid) reaped = true;
        else if (errno != EINTR) break;
    }
    forget_child(pid);
    kill(-pid, SIGKILL);  // whatever the body left running in its group
    close(out[0]);
    close(result[0]);
    relay.finish();

    Reader reader{record};
    bool complete = record.size() >= 2 * sizeof magic &&
                    memcmp(record.data(), magic, sizeof magic) == 0 &&
                    memcmp(record.data() + record.size() - sizeof magic, magic, sizeof magic) == 0;
    reader.at = sizeof magic;
    if (complete && !timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        passed = reader.u64() != 0;
        const uint64_t passes = reader.u64();
        const uint64_t fails = reader.u64();
        const bool skipped = reader.u64() != 0;
        const uint64_t failures = reader.u64();
        std::vector<std::string> messages;
        for (uint64_t k = 0; k < failures && reader.ok; ++k) messages.push_back(reader.text());
        const std::string captured = reader.text();
        if (reader.ok) {
            pass_counter(*entry) += passes;
            fail_counter(*entry) += fails;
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
