// How an assertion form reports its check.
#ifndef TEST_T_CHECK_FORMS_H
#define TEST_T_CHECK_FORMS_H

#include <string>

namespace test_t {

// Counts a form's check, then reports it: the pass line, or the failure
// message (kept in the running entry when a reporter asks for failures)
// and the failed line. Returns `passed`.
bool report_check(bool passed, const char *file, int line, const char *func,
                  const std::string &failure_message);
bool report_check(bool passed, const char *func, const std::string &failure_message);
// Reports a check already counted.
bool report_counted(bool passed, const char *func, const std::string &failure_message);
// The text that printf would print, for failure messages.
std::string text_of(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Reports a failure that a C++ form still holds (an exception left the
// form before its end) and forgets the forms under way: a body run starts
// or ends.
void settle_forms();
// The function of the calling thread's last failure.
const char *last_failed_func();
// Records a failure message in the running entry, when failures are kept.
void keep_failure(const std::string &message);

}  // namespace test_t

#endif
