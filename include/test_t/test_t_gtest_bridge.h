/* What the GoogleTest layer (libtest_t_gtest) asks of the framework: the
 * C functions it calls to count, report and find its way in the run. */
#ifndef TEST_T_TEST_T_GTEST_BRIDGE_H
#define TEST_T_TEST_T_GTEST_BRIDGE_H

#include <stddef.h>
#include <stdint.h>

#include "test_t_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Appends a test of the layer, whose body is `body` (the same for all of
 * them): its suite is what stands before the first "." of the label's
 * name, "Suite/0" and "Prefix/Suite" included. */
TEST_T_API void test_t_gtest_append_test(void (*body)(void), const char *label);
/* One passed check of the running test. */
TEST_T_API void test_t_gtest_pass(void);
/* One failed check of the running test; `message` is printed as it is. */
TEST_T_API void test_t_gtest_fail(const char *file, int line, const char *message);
/* The running test's name, for the lines that name it (null when none). */
TEST_T_API const char *test_t_gtest_running_name(void);
/* The running test's position in the run list, or UINT64_MAX. */
TEST_T_API uint64_t test_t_gtest_running_number(void);
/* The position of the test that the calling thread's checks count for:
 * the one it runs, or the one whose body started the thread while that
 * run goes on; UINT64_MAX when none. */
TEST_T_API uint64_t test_t_gtest_checked_number(void);
/* How many of the tests this run takes have names beginning with
 * `prefix` (in an isolated test's child: the one test it runs). */
TEST_T_API size_t test_t_gtest_selected_with_prefix(const char *prefix);
/* Waits for the child of test_t_death_fork: 1 and its waitpid status
 * when it ended, 0 when it was killed at the deadline; its standard
 * error (malloc'ed, NUL-terminated) in *err. */
TEST_T_API int test_t_gtest_death_wait(int pid, int *status, char **err);

#ifdef __cplusplus
}
#endif

#endif
