// --tap: the report as TAP version 13 on standard output, in the console's
// place; the bodies' own writes to standard output arrive as comments.
#ifndef TEST_T_REPORT_TAP_H
#define TEST_T_REPORT_TAP_H

#include <cstddef>

namespace test_t {
struct Entry;
namespace tap_report {

void start();

// The run cannot go on: what ended waits no more, each of `tests` gets
// "not ok N - <label>", a comment saying how it ended and its notes so far
// (the bodies' own output with the first); each of `others`, the tests
// other threads are running, its notes under a comment that names it; then
// the plan of what ran and "Bail out! <reason>". Called from the crash
// path: allocates nothing, writes with write(2), and no other line of the
// report follows.
void end_abnormally(Entry *const *tests, size_t count, Entry *const *others, size_t other_count,
                    const char *word, const char *detail, const char *reason);

}  // namespace tap_report
}  // namespace test_t

#endif
