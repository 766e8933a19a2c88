// The parallel run's report functions: each says what happened on its
// thread as an event, and books a test's verdict.
#include <pthread.h>

#include <cstdio>

#include "core/run_table.h"
#include "report/console.h"
#include "report/events.h"
#include "run/parallel/tables.h"
#include "run/runner.h"

// The clock is read before the event goes out, so the time spent emitting it counts towards the
// run.
void test_t_head_all_parallel_run(struct timespec *start) {
    *start = test_t::now();
    test_t::emit_run_started(test_t::RunStarted{test_t::count_selected(), test_t_parallel_nb});
}

void test_t_head_parallel_run(struct timespec *start, int64_t slot) {
    const long id = static_cast<long>(pthread_self());
    // The name must be in the slot's table entry before the log is opened below;
    // merge_and_save_logs later removes the file by that same entry.
    snprintf(test_t_log_name_file_thrd[slot], test_t::log_name_size, "log_thread_%ld_id_%ld",
             static_cast<long>(slot), id);
    // This stream stays open past the thread's end: merge_and_save_logs closes it and sets the
    // table entry to null. The clock is read only afterwards, which keeps the opening of the log
    // out of the thread's time.
    test_t_f_ou_th[slot] = test_t::open_slot_log(test_t::slot_logs[slot], test_t_log_name_file_thrd[slot], test_t_removelog);
    *start = test_t::now();
    test_t::emit_thread_started(test_t::ThreadStarted{slot, id});
}

void test_t_begin_execute_func_parallel(const char *label, struct timespec *start, int64_t slot) {
    test_t::begin_test(test_t::running_entry_for(label), label, slot, start);
}

void test_t_end_execute_func_parallel(const char *label, struct timespec start, int64_t slot) {
    test_t::end_test(test_t::running_entry_for(label), label, slot, start);
}

// Reads only its own slot's counters, so the thread's verdicts must all be booked before this
// call.
void test_t_stat_end_parallel_run(uint64_t tests, struct timespec start, int64_t slot) {
    const struct timespec end = test_t::now();
    test_t::emit_thread_ended(test_t::ThreadEnded{slot, tests, test_t_count_pass_thread[slot],
                                                  test_t_count_fail_thread[slot],
                                                  test_t_thread_test_failed_l[slot], start, end});
}

void test_t_stat_end_all_parallel_run(uint64_t tests, struct timespec start) {
    // Taken before the event is emitted, so that reporting the end does not lengthen the measured
    // run.
    const struct timespec end = test_t::now();
    test_t::emit_run_ended(test_t::RunEnded{tests, test_t_parallel_nb, start, end, test_t::count_disabled()});
}
