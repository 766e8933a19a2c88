// What the parallel run shares with the rest of the framework.
#ifndef TEST_T_RUN_PARALLEL_STATE_H
#define TEST_T_RUN_PARALLEL_STATE_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "test_t_api.h"

// The queue cursor of a parallel run, at the node of the next test to take.
extern std::atomic<test_t_func_node *> test_t_current_fn;

namespace test_t {

// True only between the start and the end step of a parallel run: the
// stream rule, the per-thread lookups and the locks apply only then.
extern std::atomic<bool> parallel_run_active;
// The slot of the calling thread in the parallel run under way, or
// unknown_slot when it has not been looked up yet.
constexpr int64_t unknown_slot = INT64_MIN;
extern thread_local int64_t current_slot;
// The calling thread's slot in the parallel run under way, or -1 for a
// thread that owns none (one that a body started, say); says nothing.
int64_t slot_of_calling_thread();
// The same, looked up once per thread.
int64_t calling_slot();
// Set by a thread once it has recorded its identity in id_thread_self;
// an entry not yet recorded never matches a thread.
extern std::atomic<bool> *slot_recorded;
// How far the workers have come through the run order: the index of the
// next test to take. The progress bar reads it.
extern std::atomic<size_t> queue_cursor;

}  // namespace test_t

#endif
