// The end of a parallel run: the slots' logs copied to standard output
// (and to the save file) in slot order, the main thread's last, and
// removed when asked.
#ifndef TEST_T_RUN_PARALLEL_MERGE_H
#define TEST_T_RUN_PARALLEL_MERGE_H

#include <cstdint>

namespace test_t {

// False when the save file could not be written in full.
bool merge_and_save_logs(int64_t workers);
// Set when a report file (the save file, the JUnit file) could not be
// written: under --exit-status the run then fails.
extern bool report_undelivered;

}  // namespace test_t

#endif
