// The run table: one entry per registered test, built from the run list
// once the command line has been read. Runners, the filter, the progress
// bar and every reporter read and write entries; nothing reads a test's
// number back from its label.
#ifndef TEST_T_CORE_RUN_TABLE_H
#define TEST_T_CORE_RUN_TABLE_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "test_t_api.h"

namespace test_t {

// A test's verdict. The last four are failures whose body did not return:
// the ending that the record's `ending` names.
enum class Verdict : unsigned char {
    not_run, passed, failed, skipped, crashed, exited, timed_out, interrupted
};

// How a body ended when it did not return: a fatal signal, an exit (or
// pthread_exit), past --timeout, a SIGTERM/SIGINT from outside.
enum class Ending : unsigned char { returned, crashed, exited, timed_out, interrupted };

// The verdict of a failed test whose body ended so.
constexpr Verdict failed_verdict(Ending ending) {
    return ending == Ending::crashed     ? Verdict::crashed
           : ending == Ending::exited    ? Verdict::exited
           : ending == Ending::timed_out ? Verdict::timed_out
           : ending == Ending::interrupted ? Verdict::interrupted
                                           : Verdict::failed;
}

// Whether the verdict is a failure: failed checks, or an abnormal end.
constexpr bool is_failure(Verdict verdict) {
    return verdict != Verdict::not_run && verdict != Verdict::passed && verdict != Verdict::skipped;
}

// A skip's kind: the going-on SKIP is a note (the test runs on and its
// verdict is its checks'); the stopping SKIP_TEST makes the verdict skipped.
enum class SkipKind : unsigned char { none, note, stop };

// Each entry starts a cache line of its own: the workers of a parallel run
// write the entries of neighbouring tests at the same time.
struct alignas(64) Entry {
    const test_t_func_node *node = nullptr;
    uint64_t number = 0;  // the position in the run list
    std::string name;     // the name written in TEST(<name>)
    bool selected = true;
    bool disabled = false;       // its name begins with DISABLED_
    const char *file = nullptr;  // where it is declared, when known
    int line = 0;
    const char *rows = nullptr;  // a table's test: the array's text
    size_t row = 0;              // and the element's index

    // What the last run of the test recorded.
    Verdict verdict = Verdict::not_run;
    uint64_t passed = 0;  // check counts
    uint64_t failed = 0;
    // The check counts while the test runs in a parallel run, written by
    // the one worker that runs it and the threads its body starts
    // (count_pass_test and count_fail_test, whose neighbouring tests share
    // cache lines, take them at its end). A sequential run counts into
    // count_pass_local and count_fail_local, which a body may read while it
    // runs; these take them at its end.
    uint64_t checks_passed = 0;
    uint64_t checks_failed = 0;
    double seconds = 0;   // its real duration, also when its body did not return
    struct timespec started{};  // when it started (CLOCK_REALTIME, as the report's times)
    int64_t slot = -1;    // the worker that ran it; -1 in a sequential run
    bool skipped = false; // SKIP was called
    bool skip_test = false;   // SKIP_TEST was called: the verdict is skipped
    std::string skip_reason;  // SKIP_TEST's reason
    std::vector<std::string> failures;  // kept only while a reporter asks for them
    // What a reporter that writes a test's diagnostics under its verdict
    // (TAP) shows of it, in order, as whole lines: how its body ended when
    // it did not return, its failure messages, skip notes and exceptions,
    // the text it printed through the framework and, under --isolate, on
    // its own. Emptied once its verdict is written; the crash path reads
    // what is there so far.
    std::string notes;
    // How its body ended, and the detail a report shows with it: the
    // signal ("SIGSEGV (Segmentation fault)"), "exit status 3", "timeout
    // after 2 s", "the body ended its thread (pthread_exit)"; empty when
    // the body returned.
    Ending ending = Ending::returned;
    std::string error;
    // Which run of the test is under way, 0 when none: the threads the
    // body starts count for the test while this is the run they saw
    // start (read and written atomically, by those threads too).
    uint64_t run_serial = 0;
    // The threads its body started that are still running (shared_record.h).
    uint32_t started_threads = 0;

    // The strongest skip the test made.
    SkipKind skip_kind() const {
        return skip_test ? SkipKind::stop : skipped ? SkipKind::note : SkipKind::none;
    }
};

// The table's memory: pages of its own. A fork copies the page tables of
// every page the program has written, and the table of a large suite is
// most of its memory, so a run that forks a child per test (--isolate)
// keeps these pages out of the children: a child counts into a copy of its
// one entry (entry_for_child).
template <class T>
struct TablePages {
    using value_type = T;
    TablePages() = default;
    template <class U>
    TablePages(const TablePages<U> &) {}
    T *allocate(size_t count);
    void deallocate(T *pages, size_t count);
    template <class U>
    bool operator==(const TablePages<U> &) const { return true; }
    template <class U>
    bool operator!=(const TablePages<U> &) const { return false; }
};
using EntryTable = std::vector<Entry, TablePages<Entry>>;
// The run order: positions in the table, in the order a run takes them.
using RunOrder = std::vector<size_t, TablePages<size_t>>;

// Builds the table when it is missing or the run list has grown since;
// the filter of the command line decides `selected`.
void build_run_table();
// Makes the next build_run_table start anew (a new filter).
void invalidate_run_table();
size_t table_size();
Entry &entry_at(size_t position);
// The tests that this run takes (of this shard, when sharded).
uint64_t count_selected();
// The disabled tests that the filter selects and the run leaves out.
uint64_t count_disabled();
// The tests that the filter selects, before sharding.
uint64_t count_filter_selected();
// The selected entries' positions, in the order a run takes them.
const RunOrder &run_order();
// The entry of a node, looked up at `hint` first.
Entry *entry_of(const test_t_func_node *node, size_t hint = 0);
// The position of a node in the run list, or table_size() when it is none.
size_t position_of(const test_t_func_node *node);

// The test that the calling thread is running, or null. Set by the runner
// around each body; the checks count into it during a parallel run.
extern thread_local Entry *running_entry;
// The test the calling thread's checks count for: the one it runs, or,
// for a thread that a test's body started (directly or through other
// such threads), that test while the run that started the thread goes
// on; null otherwise.
Entry *checked_entry();
// Marks the start and the end of a run of `entry` on the calling thread,
// which the threads the body starts inherit (started_threads.cpp).
void begin_entry_run(Entry &entry);
void end_entry_run(Entry &entry);
// The running entry when `label` is its label, else null: the report
// functions that take a label keep working for labels of their own.
Entry *running_entry_for(const char *label);

// The entry that a child about to be forked counts into: `entry` itself,
// or, when the table stays out of children, a copy of it owned by the
// calling thread. Called in the parent, just before the fork.
Entry *entry_for_child(Entry *entry);

// Whether entries keep their failure messages (a reporter that lists
// them, such as JUnit, turns this on).
extern bool keep_failures;

}  // namespace test_t

#endif
