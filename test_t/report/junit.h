// The JUnit XML report of -j FILE: a listener that keeps one case per
// test and round, rendered on the thread that runs it when it ends, and
// writes the file once after the run (or at an abnormal end). Each round
// of a repeated run is a <testsuite> of its own; a case's <system-out> is
// what the test printed through the framework (PRINT_REPORT), its
// <failure> says what differed first and holds every message.
#ifndef TEST_T_REPORT_JUNIT_H
#define TEST_T_REPORT_JUNIT_H

#include <cstddef>
#include <string>

namespace test_t {
namespace junit {

// Registers the listener that writes `path` when the report ends.
void start(const char *path);
// The program's name, of which the suites and class names begin.
void set_program(const char *program);

// A test that ended the program (crash, exit, timeout, signal): written as
// an <error> of `type` ("SIGSEGV", "exit", "timeout") with `message`, and
// the time from its start to the call.
struct AbnormalCase {
    size_t position;
    const char *type;
    const char *message;
};
// Writes the file on an abnormal end of the run, with system calls only
// and no allocation: the cases that ended, then `cases`. Nothing when -j
// was not given.
void write_abnormally(const AbnormalCase *cases, size_t count);

// A failure message in one line: the lines after its "file:line:func():
// Failure" header, trimmed and joined by "; " ("Value of: x; Actual:
// false; Expected: true"); the first line when there are none.
std::string failure_summary(const std::string &message);

}  // namespace junit
}  // namespace test_t

#endif
