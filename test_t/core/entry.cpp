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
#include "report/std_streams.h"
#include "report/tap.h"
#include "run/parallel/merge.h"
#include "run/runner.h"
#include "survive/survive.h"

namespace test_t {
namespace {

// The filter of the last run selected no test.
bool nothing_selected = false;

void list_line(const Entry &entry) {
    printf("%lu\t%s%s\n", static_cast<unsigned long>(entry.number), entry.name.c_str(),
           entry.disabled ? "\tDISABLED" : "");
}

// A disabled test that the filter selects is listed, marked, though a run
// leaves it out.
bool listed_disabled(const Entry &entry) {
    return entry.disabled && !entry.selected &&
           (!filter_active() || filter_selects(entry.name, entry.number));
}

// The tests that a run would take, in run order (filter, shard, shuffle),
// and the disabled tests that the filter selects.
void list_tests_to_run() {
    build_run_table();
    if (shuffle) {
        for (size_t position : run_order()) list_line(entry_at(position));
        for (size_t position = 0; position < table_size(); ++position)
            if (listed_disabled(entry_at(position))) list_line(entry_at(position));
        return;
    }
    for (size_t position = 0; position < table_size(); ++position) {
        const Entry &entry = entry_at(position);
        if (entry.selected || listed_disabled(entry)) list_line(entry);
    }
}

}  // namespace

// Every test that ran was skipped by SKIP_TEST: the skip status of the
// build tools.
bool all_selected_skipped() {
    return count_skip_global.load() != 0 && test_t_count_pass_global == 0 && test_t_count_fail_global == 0;
}

// The exit status of -e and the ready mains, highest rule first (an
// invalid option value, 2, ends the program before any run; a signal ends
// it with its own status).
int run_exit_status() {
    const bool output_lost = stdout_failed();  // flushes standard output
    const bool failed = test_t_count_fail_global != 0 || nothing_selected || report_undelivered ||
                        uncounted_check.load() || output_lost;
    if (failed) return 1;
    if (all_selected_skipped()) return run_by_bazel() ? 0 : 77;
    return 0;
}

}  // namespace test_t

void test_t_run_all_tests_args(int argc, char **argv) {
    test_t::guard_std_descriptors();
    test_t::buffer_stdout();
    test_t_parse_options(argc, argv);
    test_t::settle_run_control();
    if (test_t_help) test_t_usage(argc, argv);
    if (test_t::filter_patterns != nullptr) test_t::set_filter(test_t::filter_patterns);
    if (test_t::list_tests) {
        test_t::list_tests_to_run();
        return;
    }
    bool none_selected = false;
    test_t::build_run_table();
    // Judged before sharding: an empty shard is no empty selection; and a
    // selection of disabled tests only selects tests that are not run.
    if (test_t::filter_patterns != nullptr && test_t::count_filter_selected() == 0 &&
        test_t::count_disabled() == 0) {
        fprintf(stderr, "test_t: the filter '%s' selects no test\n", test_t::filter_patterns);
        none_selected = true;
    }
    test_t::nothing_selected = none_selected;
    test_t::mark_run_started();
    const char *program = argc > 0 ? argv[0] : nullptr;
    if (const char *junit = test_t::junit_file(test_t::junit_path, program)) {
        test_t::junit::set_program(program);
        test_t::junit::start(junit);
    }
    if (test_t::tap) test_t::tap_report::start();
    test_t::survive::arm(program);
    const struct timespec start = test_t::now();
    if (test_t_is_parallel_nb)
        test_t_run_all_tests_parallel(test_t_parallel_nb);
    else
        test_t_run_all_tests();
    const struct timespec end = test_t::now();
    test_t::emit_report_ended(test_t::ReportEnded{program, diff_timespec_seconds(end, start)});
    test_t::survive::disarm();
    test_t::mark_run_ended();
    if (test_t::exit_status) {
        exit(test_t::run_exit_status());
    }
}

int test_t_exit_status(void) { return test_t::run_exit_status(); }

int test_t_main(int argc, char **argv) {
    test_t::exit_status = true;
    test_t_run_all_tests_args(argc, argv);
    return test_t_exit_status();
}
