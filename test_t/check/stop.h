// How a fatal failure or SKIP_TEST ends the running test from any depth:
// the runner calls each part of a test through call_stoppable, which is
// where test_t_stop jumps back to (C) or what its exception unwinds to
// (C++).
#ifndef TEST_T_CHECK_STOP_H
#define TEST_T_CHECK_STOP_H

namespace test_t {

// Calls fn(arg); false when a stop ended it. Nested calls stack: a stop
// returns to the innermost.
bool call_stoppable(void (*fn)(void *), void *arg);
// A body run starts: no fatal failure yet, no stop in flight.
void reset_stops();
// Whether the stop of a fatal failure was caught by the test's own code
// (a catch (...) that did not rethrow) since the last call.
bool take_swallowed_stop();
// Set in the child of a death form: there a stop ends the child as if
// the statement had returned.
extern bool stop_ends_process;

}  // namespace test_t

#endif
