// The JUnit XML report of -j FILE: a listener that keeps one case per
// test, filled on the thread that runs it, and writes the file once after
// the run.
#ifndef TEST_T_REPORT_JUNIT_H
#define TEST_T_REPORT_JUNIT_H

namespace test_t {
namespace junit {

// Registers the listener that writes `path` when the report ends.
void start(const char *path);

}  // namespace junit
}  // namespace test_t

#endif
