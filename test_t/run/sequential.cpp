// The sequential run: header, one RUN/DONE pair per test, summary.
#include "core/run_control.h"
#include "core/run_table.h"
#include "report/console.h"
#include "report/events.h"
#include "run/runner.h"

// Runs tests one after another on the calling thread, passing -1 as the slot throughout. A full
// run counts the selection, announces itself, goes through the rounds and ends with a summary
// event; the other entry points do one of these steps each for a caller that drives the run
// itself.
uint64_t test_t_count_pass_local = 0;
uint64_t test_t_count_fail_local = 0;
uint64_t test_t_count_pass_global = 0;
uint64_t test_t_count_fail_global = 0;
test_t_failed_node *test_t_failed_l = nullptr;

void test_t_head_run(uint64_t count, struct timespec *start) {
    *start = test_t::now();
    // The clock is read first, so time spent announcing the run counts in its duration.
    test_t::emit_run_started(test_t::RunStarted{count, 0});
}

void test_t_begin_execute_func(const char *label, struct timespec *start) {
    test_t::begin_test(test_t::running_entry_for(label), label, -1, start);
}

// `start` is the value test_t_begin_execute_func filled in for the same label.
void test_t_end_execute_func(const char *label, struct timespec start) {
    test_t::end_test(test_t::running_entry_for(label), label, -1, start);
}

void test_t_stat_end_run(uint64_t count, struct timespec start) {
    const struct timespec end = test_t::now();
    test_t::emit_run_ended(test_t::RunEnded{count, 0, start, end});
}

void test_t_execute_all(test_t_func_node *first) {
    test_t::build_run_table();
    if (first == test_t_f_beging) {
        for (size_t position : test_t::run_order())
            test_t::run_entry(test_t::entry_at(position), -1);
        return;
    }
    // A run from a later node follows table order, not run order, so the selection is checked here
    // entry by entry.
    const size_t from = test_t::position_of(first);
    for (size_t position = from; position < test_t::table_size(); ++position) {
        test_t::Entry &entry = test_t::entry_at(position);
        if (entry.selected) test_t::run_entry(entry, -1);
    }
}

namespace test_t {
namespace {

// Every round of the selection in run order, until --fail-fast stops.
void run_rounds() {
    start_rounds();
    const RunOrder &order = run_order();
    for (uint64_t done = 0; next_round_due(done, order.size()); ++done) {
        // A stop requested by a round's last test is not seen by the inner loop: with 3 tests, one
        // raised in the third is booked here, before round 2 begins.
        if (done > 0 && stop_requested()) {
            book_stop(order.size());
            return;
        }
        begin_round(done + 1);
        for (size_t position : order) {
            if (stop_requested()) {
                book_stop(order.size());
                return;
            }
            // Counted before the body runs, so the count already includes the test under way.
            ++rounds.ran;
            run_entry(entry_at(position), -1);
        }
    }
}

}  // namespace
}  // namespace test_t

void test_t_run_all_tests(void) {
    struct timespec start;
    const uint64_t count = test_t::count_selected();
    test_t_head_run(count, &start);
    test_t::run_rounds();
    const struct timespec end = test_t::now();
    test_t::emit_run_ended(test_t::RunEnded{test_t::tests_in_summary(count), 0, start, end,
                                            test_t::count_disabled()});
}
