// The framework's entry: the command line, the run table, the runner, the
// reports written after the run, and the exit status.
#include <cstdio>
#include <cstdlib>

#include "check/counting.h"
#include "core/filter.h"
#include "core/options.h"
#include "core/run_table.h"
#include "report/console.h"
#include "report/events.h"
#include "report/junit.h"
#include "run/parallel/merge.h"
#include "survive/survive.h"

namespace {

void list_all_tests() {
    test_t::build_run_table();
    for (size_t position = 0; position < test_t::table_size(); ++position) {
        const test_t::Entry &entry = test_t::entry_at(position);
        printf("%lu\t%s\n", static_cast<unsigned long>(entry.number), entry.name.c_str());
    }
}

}  // namespace

void run_all_tests_args(int argc, char **argv) {
    parse_options(argc, argv);
    if (help) usage(argc, argv);
    if (test_t::list_tests) {
        list_all_tests();
        return;
    }
    bool none_selected = false;
    if (test_t::filter_patterns != nullptr) test_t::set_filter(test_t::filter_patterns);
    test_t::build_run_table();
    if (test_t::filter_patterns != nullptr && test_t::count_selected() == 0) {
        fprintf(stderr, "test_t: the filter '%s' selects no test\n", test_t::filter_patterns);
        none_selected = true;
    }
    if (test_t::junit_path != nullptr) {
        test_t::junit::set_program(argc > 0 ? argv[0] : nullptr);
        test_t::junit::start(test_t::junit_path);
    }
    test_t::survive::arm(argc > 0 ? argv[0] : nullptr);
    const struct timespec start = test_t::now();
    if (is_parallel_nb)
        run_all_tests_parallel(parallel_nb);
    else
        run_all_tests();
    const struct timespec end = test_t::now();
    test_t::emit_report_ended(
        test_t::ReportEnded{argc > 0 ? argv[0] : nullptr, diff_timespec_seconds(end, start)});
    test_t::survive::disarm();
    if (test_t::exit_status) {
        fflush(stdout);
        const bool failed = count_fail_global != 0 || none_selected || test_t::report_undelivered ||
                            test_t::uncounted_check.load();
        exit(failed ? 1 : 0);
    }
}
