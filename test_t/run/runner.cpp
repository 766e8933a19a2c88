#include "run/runner.h"

#include <cxxabi.h>
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "check/context.h"
#include "check/counting.h"
#include "check/forms.h"
#include "core/shared_record.h"
#include "check/stop.h"
#include "check/subcases.h"
#include "report/console.h"
#include "report/events.h"
#include "run/parallel/state.h"
#include "survive/survive.h"

namespace test_t {
namespace {

void report_swallowed_stop() {
    const std::string message =
        "The stop of a fatal failure was caught by the test's own code (a catch (...) that "
        "did not rethrow it), which went on; the test fails.\n\n";
    keep_failure(message);
    emit_check_failed(CheckFailed{last_failed_func(), message});
}

}  // namespace

// The handler of a forced unwind (pthread_exit, cancellation) binds a
// reference to an exception that has no C++ object: the null-reference
// check of the undefined-behaviour sanitizer is kept out of this function.
__attribute__((no_sanitize("null"))) bool run_body(void (*body)(void)) {
    if (survive::isolate && !survive::in_child) {
        bool passed = false;
        if (survive::run_isolated(body, passed)) return passed;
    }
    // Also when the body ends its thread.
    struct RestoreDispositions {
        ~RestoreDispositions() { survive::restore_dispositions(); }
    } restore;
    const SilentPasses silent(running_entry);
    std::string what;
    reset_stops();
    try {
        // A stop (a fatal failure, SKIP_TEST) ends the body here; its
        // failure is counted already.
        // Once per leaf path of the body's subcases (once when it has none).
        begin_subcases();
        settle_forms();
        do {
            call_stoppable([](void *fn) { reinterpret_cast<void (*)(void)>(fn)(); },
                           reinterpret_cast<void *>(body));
            // A process that the body forked ends where its body returns.
            if (survive::stray_process) survive::end_stray_process(0);
            settle_forms();
            if (take_swallowed_stop()) report_swallowed_stop();
        } while (next_subcase_run());
        return true;
    } catch (abi::__forced_unwind &) {
        if (survive::stray_process) survive::end_stray_process(0);
        if (survive::in_child) survive::child_thread_exited();
        // pthread_exit or cancellation: the test fails, and the thread
        // must go on unwinding.
        survive::thread_exited_in_body();
        throw;
    } catch (const std::exception &e) {
        what = e.what();
    } catch (...) {
        what = "unknown exception";
    }
    settle_forms();
    if (survive::stray_process) survive::end_stray_process(0);
    keep_failure("exception: " + what);
    const Entry *entry = running_entry;
    emit_exception(ExceptionEscaped{entry != nullptr ? entry->node->label : "", what});
    count_check(false);  // one failed check of the running test
    return false;
}

std::atomic<uint64_t> count_skip_global{0};

namespace {
thread_local uint64_t skipped_on_thread = 0;
}  // namespace

uint64_t take_skipped_on_thread() {
    const uint64_t skipped = skipped_on_thread;
    skipped_on_thread = 0;
    return skipped;
}

void reset_for_run(Entry &entry) {
    entry.failures.clear();
    entry.skipped = false;
    entry.skip_test = false;
    entry.skip_reason.clear();
    entry.ending = Ending::returned;
    entry.error.clear();
    clear_context();
}

void begin_test(Entry *entry, const char *label, int64_t slot, struct timespec *start) {
    *start = now();
    emit_test_started(TestStarted{entry, label, slot, *start});
    if (slot < 0) {
        test_t_count_pass_local = 0;
        test_t_count_fail_local = 0;
    }
}

void end_test(Entry *entry, const char *label, int64_t slot, const struct timespec &start) {
    const struct timespec end = now();
    uint64_t passed = read_count(test_t_count_pass_local);
    uint64_t failed = read_count(test_t_count_fail_local);
    if (slot >= 0) {
        // A worker's checks count into the entry; the public tables take
        // them at the test's end.
        passed = failed = 0;
        if (entry != nullptr) {
            passed = test_t_count_pass_test[entry->number] = read_count(entry->checks_passed);
            failed = test_t_count_fail_test[entry->number] = read_count(entry->checks_failed);
        }
    } else if (entry != nullptr) {
        entry->checks_passed = passed;
        entry->checks_failed = failed;
    }
    book_verdict(entry, label, slot, passed, failed, start, end);
}

void run_entry(Entry &entry, int64_t slot) {
    Entry *const outer = running_entry;
    const bool outer_turns = record_turns;
    running_entry = &entry;
    record_turns = false;  // the test has started no thread yet
    begin_entry_run(entry);
    reset_for_run(entry);
    // A repeated test counts its checks anew each round.
    entry.checks_passed = 0;
    entry.checks_failed = 0;
    const char *label = entry.node->label;
    struct timespec start;
    begin_test(&entry, label, slot, &start);
    run_body(entry.node->func);
    clear_context();
    end_test(&entry, label, slot, start);
    end_entry_run(entry);
    running_entry = outer;
    record_turns = outer_turns;
}

void raise_counter(uint64_t &counter, pthread_mutex_t &mutex) {
    // The mutexes exist only while a parallel run is under way.
    if (parallel_run_active.load(std::memory_order_acquire)) {
        pthread_mutex_lock(&mutex);
        ++counter;
        pthread_mutex_unlock(&mutex);
    } else {
        ++counter;
    }
}


void book_verdict(Entry *entry, const char *label, int64_t slot, uint64_t passed,
                  uint64_t failed, const struct timespec &start, const struct timespec &end) {
    uint64_t failed_on_thread = 0;
    const bool skipped = failed == 0 && entry != nullptr && entry->skip_test;
    if (skipped) {
        ++count_skip_global;
        if (slot >= 0) ++skipped_on_thread;
    } else if (failed != 0) {
        raise_counter(test_t_count_fail_global, test_t_mut_count_fail_global);
        if (slot >= 0) {
            test_t_append_failed_list(&test_t_thread_test_failed_l[slot], label);
            failed_on_thread = ++test_t_count_fail_thread[slot];
            pthread_mutex_lock(&test_t_mut_global_list_fail);
            test_t_append_failed_list(&test_t_failed_l, label);
            pthread_mutex_unlock(&test_t_mut_global_list_fail);
        } else {
            test_t_append_failed_list(&test_t_failed_l, label);
        }
    } else {
        if (slot >= 0) ++test_t_count_pass_thread[slot];
        raise_counter(test_t_count_pass_global, test_t_mut_count_pass_global);
    }
    if (entry != nullptr) {
        entry->verdict = failed != 0 ? failed_verdict(entry->ending)
                         : skipped   ? Verdict::skipped
                                     : Verdict::passed;
        entry->passed = passed;
        entry->failed = failed;
        entry->seconds = diff_timespec_seconds(end, start);
        entry->slot = slot;
    }
    emit_test_ended(TestEnded{entry, label, slot, passed, failed, failed_on_thread, start, end});
}

void clear_failed_list(test_t_failed_node **head) {
    test_t_failed_node *node = *head;
    while (node != nullptr) {
        test_t_failed_node *next = node->next;
        free(node->label);
        free(node);
        node = next;
    }
    *head = nullptr;
}

namespace {

// The last node of failed_l (appended under its mutex in a parallel run)
// and of the list the calling thread appended to last (its worker's), so
// that appending to the framework's own lists never walks them.
test_t_failed_node *failed_l_tail = nullptr;
thread_local test_t_failed_node **own_head = nullptr;
thread_local test_t_failed_node *own_tail = nullptr;

test_t_failed_node *last_of(test_t_failed_node *node) {
    while (node->next != nullptr) node = node->next;
    return node;
}

}  // namespace
}  // namespace test_t

void test_t_append_failed_list(test_t_failed_node **head, const char *label) {
    using namespace test_t;
    test_t_failed_node *node = static_cast<test_t_failed_node *>(malloc(sizeof(test_t_failed_node)));
    char *copy = node != nullptr ? strdup(label) : nullptr;
    if (copy == nullptr) survive::out_of_memory("the list of failed tests");
    node->label = copy;
    node->next = nullptr;
    test_t_failed_node **tail = head == &test_t_failed_l ? &failed_l_tail : head == own_head ? &own_tail : nullptr;
    if (*head == nullptr) {
        *head = node;
    } else {
        test_t_failed_node *last = tail != nullptr && *tail != nullptr ? last_of(*tail) : last_of(*head);
        last->next = node;
    }
    if (tail == nullptr) {
        own_head = head;
        tail = &own_tail;
    }
    *tail = node;
}

void test_t_list_failed_test(test_t_failed_node *first) { test_t::emit_failed_listed(first); }
