#include "report/events.h"

#include "core/shared_record.h"
#include "report/console.h"
#include "report/sink.h"

namespace test_t {
namespace {

// The console (or what replaces it) is called first at a start and last at
// an end; the list holds the listeners added at run time.
constexpr size_t max_listeners = 8;
Listener *added[max_listeners] = {};
size_t added_count = 0;
Listener *primary = &console;  // the console, or the reporter in its place

// An event of a test goes to the listeners in the calling thread's turn
// to write that test's record and report (shared_record.h): the body and
// the threads it started take turns while such threads live.
template <typename Call>
void forward(Call call) {
    const RecordTurn turn;
    if (diverted_to != nullptr) return call(*diverted_to);
    call(*primary);
    for (size_t i = 0; i < added_count; ++i) call(*added[i]);
}

template <typename Call>
void backward(Call call) {
    const RecordTurn turn;
    if (diverted_to != nullptr) return call(*diverted_to);
    for (size_t i = added_count; i-- > 0;) call(*added[i]);
    call(*primary);
}

}  // namespace

const char *ending_word(Ending ending) {
    switch (ending) {
        case Ending::crashed: return "CRASH";
        case Ending::exited: return "EXIT";
        case Ending::timed_out: return "TIMEOUT";
        case Ending::interrupted: return "INTERRUPTED";
        case Ending::returned: break;
    }
    return "";
}

bool add_listener(Listener *listener) {
    if (added_count == max_listeners) return false;
    added[added_count++] = listener;
    return true;
}

void replace_console(Listener *listener) { primary = listener; }

Listener *diverted_to = nullptr;

void emit_round_started(uint64_t round, int64_t rounds) {
    const RoundStarted e{round, rounds};
    forward([&](auto &l) { l.round_started(e); });
}
void emit_run_started(const RunStarted &e) {
    forward([&](auto &l) { l.run_started(e); });
}
void emit_thread_started(const ThreadStarted &e) {
    forward([&](auto &l) { l.thread_started(e); });
}
void emit_test_started(const TestStarted &e) {
    if (e.entry != nullptr) e.entry->started = e.start;
    forward([&](auto &l) { l.test_started(e); });
}
namespace {
void deliver_check_passed(const char *func) {
    if (diverted_to != nullptr) return diverted_to->check_passed(func);
    primary->check_passed(func);
    for (size_t i = 0; i < added_count; ++i) added[i]->check_passed(func);
}
}  // namespace

void emit_check_passed(const char *func) {
    if (!record_turns) return deliver_check_passed(func);
    // A thread that takes turns skips them when nothing would be written.
    if (!passes_heard()) return;
    const RecordTurn turn;
    deliver_check_passed(func);
}
bool passes_heard() {
    if (diverted_to != nullptr || primary->hears_passes()) return true;
    for (size_t i = 0; i < added_count; ++i)
        if (added[i]->hears_passes()) return true;
    return false;
}
void emit_check_failed(const CheckFailed &e) {
    const sink::CheckReport report;
    forward([&](auto &l) { l.check_failed(e); });
}
void emit_skipped(const Skipped &e) {
    const sink::CheckReport report;
    forward([&](auto &l) { l.skipped(e); });
}
void emit_test_skipped(const TestSkipped &e) {
    forward([&](auto &l) { l.test_skipped(e); });
}
void emit_text(const char *text, size_t size) {
    forward([&](auto &l) { l.text(text, size); });
}
void emit_exception(const ExceptionEscaped &e) {
    forward([&](auto &l) { l.exception(e); });
}
void emit_printed(const char *text, size_t size) {
    forward([&](auto &l) { l.printed(text, size); });
}
void emit_test_aborted(const TestAborted &e) {
    forward([&](auto &l) { l.test_aborted(e); });
}
void emit_test_ended(const TestEnded &e) {
    backward([&](auto &l) { l.test_ended(e); });
}
void emit_failed_listed(const test_t_failed_node *first) {
    forward([&](auto &l) { l.failed_listed(first); });
}
void emit_thread_ended(const ThreadEnded &e) {
    backward([&](auto &l) { l.thread_ended(e); });
}
void emit_run_ended(const RunEnded &e) {
    backward([&](auto &l) { l.run_ended(e); });
}
void emit_report_ended(const ReportEnded &e) {
    backward([&](auto &l) { l.report_ended(e); });
}

}  // namespace test_t
