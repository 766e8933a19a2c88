// The event stream: runners and checks say what happens; reporters listen.
// The console reporter is always registered first; others (JUnit, ...)
// are added with add_listener. Start events reach the listeners in
// registration order, end events in the reverse order, so that a listener
// added later sees a test's lines nested inside the console's RUN and DONE.
//
// A test's events carry its entry, the record of the run table: what a
// reporter shows of a test (verdict, counts, skip and its kind, failures,
// duration, how its body ended) is read there, not from globals. Events
// reach the listeners in one process only: an isolated test's child sends
// its events to the parent (divert_events), which replays them.
#ifndef TEST_T_REPORT_EVENTS_H
#define TEST_T_REPORT_EVENTS_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "core/run_table.h"
#include "test_t_api.h"

namespace test_t {

struct RunStarted {
    uint64_t tests;   // in a sequential run
    int64_t threads;  // 0 for a sequential run
};
struct ThreadStarted {
    int64_t slot;
    long thread_id;
};
struct TestStarted {
    Entry *entry;  // null for a label the run table does not know
    const char *label;
    int64_t slot;  // -1 in a sequential run
    struct timespec start;
};
struct CheckFailed {
    const char *func;
    const std::string &message;
};
// SKIP in the running test: a note, the test runs on.
struct Skipped {
    const char *banner;  // "===== SKIP<message>\n"
    const char *file;
    int line;
    const char *func;
    Entry *entry;  // null when no test of the run table runs
};
// SKIP_TEST in the running test.
struct TestSkipped {
    Entry *entry;        // null when no test of the run table runs
    const char *label;   // the test's label, else the calling function
    const char *reason;
    const char *file;
    int line;
};
struct ExceptionEscaped {
    const char *label;
    const std::string &what;
};
// A body that did not return, in a run that goes on (an isolated test's
// child that crashed, exited, ran past --timeout, or a body that ended its
// thread): before the test's end event. The entry's `ending` and `error`
// say the same.
struct TestAborted {
    Entry *entry;
    const char *label;
    int64_t slot;
    Ending ending;
    const char *detail;  // "SIGSEGV (Segmentation fault)", "exit status 3", "after 2 s"
};
struct TestEnded {
    Entry *entry;
    const char *label;
    int64_t slot;
    uint64_t passed;
    uint64_t failed;
    uint64_t failed_on_thread;  // after this test, in a parallel run
    struct timespec start;
    struct timespec end;
};
struct ThreadEnded {
    int64_t slot;
    uint64_t tests;
    uint64_t passed;
    uint64_t failed;
    const test_t_failed_node *failed_list;
    struct timespec start;
    struct timespec end;
};
struct RunEnded {
    uint64_t tests;
    int64_t threads;  // 0 for a sequential run
    struct timespec start;
    struct timespec end;
    uint64_t disabled = 0;  // disabled tests left out of a whole run
};
struct RoundStarted {
    uint64_t round;  // from 1
    int64_t rounds;  // -1: until a round fails
};
struct ReportEnded {
    const char *program;  // argv[0]
    double seconds;       // the whole run
};

struct Listener {
    virtual void run_started(const RunStarted &) {}
    // Each round of a repeated run, before its first test.
    virtual void round_started(const RoundStarted &) {}
    virtual void thread_started(const ThreadStarted &) {}
    virtual void test_started(const TestStarted &) {}
    virtual void check_passed(const char * /*func*/) {}
    // Whether check_passed does anything in this run (the default does not).
    virtual bool hears_passes() const { return false; }
    virtual void check_failed(const CheckFailed &) {}
    virtual void skipped(const Skipped &) {}
    virtual void test_skipped(const TestSkipped &) {}
    virtual void text(const char * /*text*/, size_t /*size*/) {}
    virtual void exception(const ExceptionEscaped &) {}
    // What an isolated test's child wrote on its own standard output (not
    // through the framework), relayed at its place among the test's events.
    virtual void printed(const char * /*text*/, size_t /*size*/) {}
    virtual void test_aborted(const TestAborted &) {}
    virtual void test_ended(const TestEnded &) {}
    // list_failed_test called on its own.
    virtual void failed_listed(const test_t_failed_node *) {}
    virtual void thread_ended(const ThreadEnded &) {}
    virtual void run_ended(const RunEnded &) {}
    // After the last runner, once per program.
    virtual void report_ended(const ReportEnded &) {}

  protected:
    constexpr Listener() = default;
    ~Listener() = default;
};

// The word of a report line about an ending: "CRASH", "EXIT", "TIMEOUT",
// "INTERRUPTED".
const char *ending_word(Ending ending);

// Adds a listener after those already registered; false when the list is
// full.
bool add_listener(Listener *listener);
// In an isolated test's child: every event goes to `sender` (which hands
// it to the parent) and to no reporter; null gives the events back to the
// listeners. (Inline: a forked child runs as little code as it can, each
// page of it costing a fault.)
extern Listener *diverted_to;
inline void divert_events(Listener *sender) { diverted_to = sender; }
// Puts `listener` in the console's place (a reporter that owns standard
// output, such as TAP).
void replace_console(Listener *listener);

void emit_run_started(const RunStarted &event);
void emit_round_started(uint64_t round, int64_t rounds);
void emit_thread_started(const ThreadStarted &event);
void emit_test_started(const TestStarted &event);
void emit_check_passed(const char *func);
// Whether a passing check reaches anything: a pass line printed, an
// isolated child's sender. When not, a check only counts it.
bool passes_heard();
void emit_check_failed(const CheckFailed &event);
void emit_skipped(const Skipped &event);
void emit_test_skipped(const TestSkipped &event);
void emit_text(const char *text, size_t size);
void emit_exception(const ExceptionEscaped &event);
void emit_printed(const char *text, size_t size);
void emit_test_aborted(const TestAborted &event);
void emit_test_ended(const TestEnded &event);
void emit_failed_listed(const test_t_failed_node *first);
void emit_thread_ended(const ThreadEnded &event);
void emit_run_ended(const RunEnded &event);
void emit_report_ended(const ReportEnded &event);

}  // namespace test_t

#endif
