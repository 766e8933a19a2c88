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
#include "report/gtest_output.h"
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
// The command line or the variables of the last run held an invalid value:
// no test ran.
bool option_fault = false;

void list_line(const Entry &entry) {
    printf("%lu\t%s%s\n", static_cast<unsigned long>(entry.number), entry.name.c_str(),
           entry.disabled ? "\tDISABLED" : "");
}

// A disabled test that the filter selects is listed, marked, though a run
// leaves it out.
bool listed_disabled(const Entry &entry) {
    return entry.disabled && !entry.selected && filters_select(entry);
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

// The exit status of -e and the ready mains, highest rule first (a signal
// ends the program with its own status; an invalid -p or -w value ends it
// before any run).
int run_exit_status() {
    if (option_fault) return 2;
    const bool output_lost = stdout_failed();  // flushes standard output
    const bool failed = test_t_count_fail_global != 0 || nothing_selected || report_undelivered ||
                        uncounted_check.load() || output_lost;
    if (failed) return 1;
    // Bazel has no skip status, and under --tap the stream carries the
    // skips: no TAP consumer reads 77.
    if (all_selected_skipped()) return run_by_bazel() || tap ? 0 : 77;
    return 0;
}

}  // namespace test_t

namespace test_t {
namespace {

// The run that the command line read into the settings.
void run_as_set(int argc, char **argv) {
    const char *program = argc > 0 ? argv[0] : nullptr;
    if (filter_patterns != nullptr) set_filter(filter_patterns);
    if (gtest::filter != nullptr) set_gtest_filter(gtest::filter, program);
    if (gtest::list) {
        if (!gtest::list_tests(program)) report_undelivered = true;
        return;
    }
    if (list_tests) {
        list_tests_to_run();
        return;
    }
    bool none_selected = false;
    build_run_table();
    // Judged before sharding: an empty shard is no empty selection; and a
    // selection of disabled tests only selects tests that are not run.
    const bool filtered = filter_patterns != nullptr || gtest::filter != nullptr;
    if (filtered && count_filter_selected() == 0 && count_disabled() == 0) {
        fprintf(stderr, "test_t: the filter '%s' selects no test\n",
                filter_patterns != nullptr ? filter_patterns : gtest::filter);
        none_selected = true;
    }
    nothing_selected = none_selected;
    mark_run_started();
    if (const char *junit = junit_file(junit_path, program)) {
        junit::set_program(program);
        junit::start(junit);
    }
    if (tap) tap_report::start();
    if (gtest::given) gtest::start_run(program);
    survive::arm(program);
    const struct timespec start = now();
    if (test_t_is_parallel_nb)
        test_t_run_all_tests_parallel(test_t_parallel_nb);
    else
        test_t_run_all_tests();
    const struct timespec end = now();
    emit_report_ended(ReportEnded{program, diff_timespec_seconds(end, start)});
    survive::disarm();
    mark_run_ended();
}

}  // namespace
}  // namespace test_t

void test_t_run_all_tests_args(int argc, char **argv) {
    test_t::survive::watch_memory();
    test_t::guard_std_descriptors();
    test_t::buffer_stdout();
    test_t::option_fault = false;
    test_t_parse_options(argc, argv);
    test_t::settle_run_control();
    // An invalid -p or -w value ends the program in usage.
    if (test_t_help) test_t_usage(argc, argv);
    if (test_t::value_refused()) {
        printf("invalid argument\n");
        test_t::option_fault = true;
        if (test_t::exit_status) exit(2);
        return;
    }
    test_t::run_as_set(argc, argv);
    if (test_t::exit_status) exit(test_t::run_exit_status());
}

int test_t_exit_status(void) { return test_t::run_exit_status(); }

int test_t_main(int argc, char **argv) {
    using namespace test_t;
    survive::watch_memory();
    guard_std_descriptors();
    buffer_stdout();
    exit_status = true;
    option_fault = false;
    const char *program = argc > 0 && argv[0] != nullptr ? argv[0] : "test_t";
    switch (read_command_line(argc, argv, Reading::strict)) {
        case Outcome::fault: option_fault = true; return 2;
        case Outcome::help: print_usage(program, Reading::strict); return stdout_failed() ? 1 : 0;
        case Outcome::version: print_version(); return stdout_failed() ? 1 : 0;
        case Outcome::run: break;
    }
    if (!settle_run_control()) {
        option_fault = true;
        return 2;
    }
    run_as_set(argc, argv);
    return run_exit_status();
}
