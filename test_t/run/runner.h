// The pieces that every runner shares: running one body, booking a
// test's verdict, the failed lists.
#ifndef TEST_T_RUN_RUNNER_H
#define TEST_T_RUN_RUNNER_H

#include <atomic>
#include <cstdint>
#include <ctime>

#include "core/run_table.h"

namespace test_t {

// Calls a test body; an exception that escapes it is reported and
// counted as one failed check of the running test (false).
bool run_body(void (*body)(void));
// Runs one test on the calling thread, the one way every runner runs a
// test: its start, its body, its end and its verdict. `slot` is -1 in a
// sequential run, else the worker's slot in the parallel run.
void run_entry(Entry &entry, int64_t slot);
// A test's start (its start event; in a sequential run, its counters
// zeroed) and its end (its counts taken, its verdict booked): the steps
// of run_entry that the public per-test functions also take. `entry` is
// null for a label the run table does not know.
void begin_test(Entry *entry, const char *label, int64_t slot, struct timespec *start);
void end_test(Entry *entry, const char *label, int64_t slot, const struct timespec &start);
// Books a test's verdict: the global counters and failed lists, the
// entry's record, then the test's end event. `slot` is -1 in a
// sequential run.
void book_verdict(Entry *entry, const char *label, int64_t slot, uint64_t passed,
                  uint64_t failed, const struct timespec &start, const struct timespec &end);
// Raises a shared counter, under its mutex while a parallel run is under way.
void raise_counter(uint64_t &counter, pthread_mutex_t &mutex);
void clear_failed_list(test_t_failed_node **head);
// Forgets what the last run of a test left in its entry and in the calling
// thread (its context), before the test runs again.
void reset_for_run(Entry &entry);
// The tests that SKIP_TEST skipped (and none of their checks failed).
extern std::atomic<uint64_t> count_skip_global;
// The skipped tests booked on the calling worker since the last call.
uint64_t take_skipped_on_thread();

}  // namespace test_t

#endif
