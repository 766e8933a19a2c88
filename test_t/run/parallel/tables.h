// The tables of a parallel run, described once: what each holds and how
// many elements it has, so that allocation, release and the memory
// estimate are computed from the same list.
#ifndef TEST_T_RUN_PARALLEL_TABLES_H
#define TEST_T_RUN_PARALLEL_TABLES_H

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "report/slot_log.h"

namespace test_t {

constexpr size_t log_name_size = 256;

// The tables that are not public globals.
extern SlotLog *slot_logs;
extern char *log_name_buffers;
extern pthread_t *worker_threads;
extern int64_t *worker_slots;

// Creates every table of a run of `workers` workers, zeroed; false (and
// nothing allocated) when a count is out of range or the tables would not
// fit in the machine's memory. An allocation that fails ends the run
// (survive::out_of_memory).
bool allocate_tables(int64_t workers);
void release_tables();

}  // namespace test_t

#endif
