// --tap: a listener in the console's place. Each test's line and its
// diagnostics (failure messages, free text, as "# " comments) are put
// together on the thread that runs it and written whole; under -p the
// tests come out in run order, each once all before it have ended.
#include "report/tap.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/run_control.h"
#include "core/run_table.h"
#include "report/events.h"
#include "run/parallel/state.h"

namespace test_t {
namespace tap_report {
namespace {

thread_local std::string comments;
thread_local std::string skip_reason;
thread_local bool skipped_test = false;

// Each line of `text` as a TAP comment.
void comment(std::string &to, const char *text, size_t size) {
    size_t begin = 0;
    while (begin < size) {
        const char *end = static_cast<const char *>(memchr(text + begin, '\n', size - begin));
        const size_t stop = end != nullptr ? static_cast<size_t>(end - text) : size;
        to += stop > begin ? "# " : "#";
        to.append(text + begin, stop - begin);
        to += '\n';
        begin = stop + 1;
    }
}

void comment(std::string &to, const std::string &text) { comment(to, text.data(), text.size()); }

// A description cannot hold a line break, and '#' would start a directive.
std::string description(const char *label) {
    std::string text;
    for (const char *c = label; *c != '\0'; ++c) {
        if (*c == '#' || *c == '\\') text += '\\';
        text += (*c == '\n' || *c == '\r') ? ' ' : *c;
    }
    return text;
}

struct Tap final : Listener {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    bool version_written = false;
    uint64_t written = 0;  // test lines so far: the next number is written + 1
    uint64_t next_rank = 0;
    std::map<uint64_t, std::string> waiting;  // by rank in the run: status line onwards
    std::vector<uint64_t> rank_in_round;      // by position in the run list
    uint64_t round_size = 0;

    void put(const std::string &text) {
        fwrite(text.data(), 1, text.size(), stdout);
        fflush(stdout);
    }

    // Numbers and writes `block` ("ok - ..." without number) as the next test.
    void write_test(const std::string &block) {
        const size_t space = block.find(' ', block.compare(0, 3, "not") == 0 ? 4 : 0);
        ++written;
        put(block.substr(0, space) + " " + std::to_string(written) + block.substr(space));
    }

    void run_started(const RunStarted &) override {
        pthread_mutex_lock(&mutex);
        std::string head;
        if (!version_written) head += "TAP version 13\n";
        version_written = true;
        if (shuffle) head += "# SEED " + std::to_string(seed) + "\n";
        put(head);
        const RunOrder &order = run_order();
        rank_in_round.assign(table_size(), UINT64_MAX);
        for (size_t k = 0; k < order.size(); ++k) rank_in_round[order[k]] = k;
        round_size = order.size();
        next_rank = 0;
        waiting.clear();
        pthread_mutex_unlock(&mutex);
    }
    void round_started(const RoundStarted &e) override {
        std::string line = "# ROUND " + std::to_string(e.round);
        if (e.rounds > 0) line += " of " + std::to_string(e.rounds);
        line += "\n";
        pthread_mutex_lock(&mutex);
        flush_waiting();
        put(line);
        pthread_mutex_unlock(&mutex);
    }
    void test_started(const TestStarted &) override {
        comments.clear();
        skip_reason.clear();
        skipped_test = false;
    }
    void check_failed(const CheckFailed &e) override {
        comment(comments, e.message);
        comment(comments, std::string("---------- 1 test failed from ") + e.func);
    }
    void skipped(const Skipped &e) override {
        static const char banner[] = "===== SKIP";
        const char *reason = e.banner;
        if (strncmp(reason, banner, sizeof banner - 1) == 0) reason += sizeof banner - 1;
        skip_reason.assign(reason);
        while (!skip_reason.empty() && (skip_reason.back() == '\n' || skip_reason.back() == ' '))
            skip_reason.pop_back();
        const size_t lead = skip_reason.find_first_not_of(' ');
        skip_reason = lead == std::string::npos ? std::string() : skip_reason.substr(lead);
        for (char &c : skip_reason)
            if (c == '\n' || c == '\r') c = ' ';
        skipped_test = true;
        std::string where = std::string(e.file) + ":" + std::to_string(e.line) + ":" + e.func + "(): Skipped";
        comment(comments, where);
    }
    void text(const char *text, size_t size) override { comment(comments, text, size); }
    // An isolated test's own standard output.
    void printed(const char *text, size_t size) override { comment(comments, text, size); }
    void exception(const ExceptionEscaped &e) override {
        comment(comments, "EXCEPTION " + std::string(e.label) + " " + e.what);
    }
    void test_ended(const TestEnded &e) override {
        std::string block = e.failed != 0 ? "not ok" : "ok";
        block += " - " + description(e.label);
        if (e.failed == 0 && skipped_test) {
            block += " # SKIP";
            if (!skip_reason.empty()) block += " " + skip_reason;
        }
        block += "\n";
        block += comments;
        comments.clear();
        pthread_mutex_lock(&mutex);
        const bool in_queue = parallel_run_active.load(std::memory_order_acquire) &&
                              e.entry != nullptr && e.entry->number < rank_in_round.size() &&
                              rank_in_round[e.entry->number] != UINT64_MAX;
        if (in_queue) {
            // Its rank in the whole run: rounds follow one another.
            const uint64_t round = rounds.round > 0 ? rounds.round - 1 : 0;
            waiting[round * round_size + rank_in_round[e.entry->number]] = block;
            while (!waiting.empty() && waiting.begin()->first == next_rank) {
                write_test(waiting.begin()->second);
                waiting.erase(waiting.begin());
                ++next_rank;
            }
        } else {
            write_test(block);
        }
        pthread_mutex_unlock(&mutex);
    }
    // Whatever waits (a gap left by a stopped run) comes out in rank order.
    void flush_waiting() {
        for (auto &kept : waiting) write_test(kept.second);
        if (!waiting.empty()) next_rank = waiting.rbegin()->first + 1;
        waiting.clear();
    }
    void run_ended(const RunEnded &) override {
        pthread_mutex_lock(&mutex);
        flush_waiting();
        std::string tail;
        if (rounds.stopped)
            tail += "# STOPPED after the first failed test (--fail-fast): " +
                    std::to_string(rounds.not_run) + " tests did not run\n";
        tail += "1.." + std::to_string(written) + "\n";
        put(tail);
        pthread_mutex_unlock(&mutex);
    }
};

Tap *listener = nullptr;

}  // namespace

void start() {
    if (listener == nullptr) listener = new Tap;
    replace_console(listener);
}

}  // namespace tap_report
}  // namespace test_t
