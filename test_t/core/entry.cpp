// The framework's entry: the command line, the run table, the runner, the
// reports written after the run, and the exit status.
#include <cstdio>
#include <cstdlib>

#include "check/counting.h"
#include "core/filter.h"
#include "core/options.h"
#include "core/run_control.h"
#include "core/run_table.h"
#include "report/console.h"
#include "report/events.h"
#include "report/junit.h"
#include "report/tap.h"
#include "run/parallel/merge.h"

namespace test_t {
namespace {

// The filter of the last run selected no test.
bool nothing_selected = false;

// The tests that a run would take, in run order (filter, shard, shuffle).
void list_tests_to_run() {
    for (size_t position : run_order()) {
        const Entry &entry = entry_at(position);
        printf("%lu\t%s\n", static_cast<unsigned long>(entry.number), entry.name.c_str());
    }
}

}  // namespace

// Whether every selected test of the run skipped: the verdict of a skipped
// test is not booked yet, so no run is all skipped.
bool all_selected_skipped() { return false; }

// The exit status of -e and the ready mains, highest rule first (an
// invalid option value, 2, ends the program before any run).
int run_exit_status() {
    const bool failed = count_fail_global != 0 || nothing_selected || report_undelivered ||
                        uncounted_check.load();
    if (failed) return 1;
    if (all_selected_skipped()) return 77;
    return 0;
}

}  // namespace test_t

void run_all_tests_args(int argc, char **argv) {
    parse_options(argc, argv);
    test_t::settle_run_control();
    if (help) usage(argc, argv);
    if (test_t::filter_patterns != nullptr) test_t::set_filter(test_t::filter_patterns);
    if (test_t::list_tests) {
        test_t::list_tests_to_run();
        return;
    }
    bool none_selected = false;
    test_t::build_run_table();
    // Judged before sharding: an empty shard is no empty selection.
    if (test_t::filter_patterns != nullptr && test_t::count_filter_selected() == 0) {
        fprintf(stderr, "test_t: the filter '%s' selects no test\n", test_t::filter_patterns);
        none_selected = true;
    }
    test_t::nothing_selected = none_selected;
    test_t::mark_run_started();
    const char *program = argc > 0 ? argv[0] : nullptr;
    if (const char *junit = test_t::junit_file(test_t::junit_path, program))
        test_t::junit::start(junit);
    if (test_t::tap) test_t::tap_report::start();
    const struct timespec start = test_t::now();
    if (is_parallel_nb)
        run_all_tests_parallel(parallel_nb);
    else
        run_all_tests();
    const struct timespec end = test_t::now();
    test_t::emit_report_ended(test_t::ReportEnded{program, diff_timespec_seconds(end, start)});
    test_t::mark_run_ended();
    if (test_t::exit_status) {
        fflush(stdout);
        exit(test_t::run_exit_status());
    }
}

int test_t_exit_status(void) { return test_t::run_exit_status(); }

int test_t_main(int argc, char **argv) {
    test_t::exit_status = true;
    run_all_tests_args(argc, argv);
    return test_t_exit_status();
}
