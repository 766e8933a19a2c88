// The JUnit XML report of -j FILE: one record per test, filled by the
// thread that runs the test, written once after the run.
#ifndef TEST_T_JUNIT_H
#define TEST_T_JUNIT_H

#include <cstdint>
#include <ctime>
#include <string>

namespace test_t {
namespace junit {

// Makes one record per registered test; from then on the runners fill them.
void prepare();
// A test's report lines between these two calls are its system-out.
void begin_case(const char *label);
void end_case(const char *label, const struct timespec &start, const struct timespec &end,
              uint64_t failed_checks);
// What a failed check or an exception of the running test said.
void add_failure(const std::string &message);
void mark_skipped();
// Called with the plain text of every report line of the calling thread.
bool capturing();
void capture(const std::string &text);
// Writes the report; says on standard error when the file cannot be written.
void write(const char *path, const char *program, double seconds);

}  // namespace junit
}  // namespace test_t

#endif
