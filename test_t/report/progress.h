// The progress bar of a parallel run, drawn by a thread of its own.
#ifndef TEST_T_REPORT_PROGRESS_H
#define TEST_T_REPORT_PROGRESS_H

namespace test_t {

// Wakes the bar from its pause once the workers are done, so that the
// run's end does not wait for the pause to run out.
void wake_progress();

}  // namespace test_t

#endif
