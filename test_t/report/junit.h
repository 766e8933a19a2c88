// The JUnit XML report of -j FILE: a listener that keeps one case per
// test, filled on the thread that runs it, and writes the file once after
// the run.
#ifndef TEST_T_REPORT_JUNIT_H
#define TEST_T_REPORT_JUNIT_H

#include <cstddef>

namespace test_t {
namespace junit {

// Registers the listener that writes `path` when the report ends.
void start(const char *path);
// The program's name, of which the suite takes its name.
void set_program(const char *program);

// A test that ended the program (crash, exit, timeout, signal): written as
// an <error> of `type` ("SIGSEGV", "exit", "timeout") with `message`.
struct AbnormalCase {
    size_t position;
    const char *type;
    const char *message;
};
// Writes the file on an abnormal end of the run, with open/write only and
// no allocation: the cases that ended, then `cases`. Nothing when -j was
// not given.
void write_abnormally(const AbnormalCase *cases, size_t count);

}  // namespace junit
}  // namespace test_t

#endif
