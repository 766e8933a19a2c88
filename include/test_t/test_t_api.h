#ifndef TEST_T_TEST_T_API_H
#define TEST_T_TEST_T_API_H

/* The framework's functions and globals, without the declaration and
 * assertion forms (those live in test_t.h), so that code which has its
 * own TEST or ASSERT_TRUE macros can still include this. */

#include "test_t_export.h"

#include <pthread.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include "tools_t.h"

/* The six comparison operators, written down once:
 * X(name, operator text, C operator applied to the comparator's sign, ...),
 * the trailing arguments passed through to X (a type tag and its type). */
#define TEST_T_FOR_EACH_OP(X, ...)      \
    X(EQ, "==", ==, __VA_ARGS__)        \
    X(NE, "!=", !=, __VA_ARGS__)        \
    X(LT, "<", <, __VA_ARGS__)          \
    X(LE, "<=", <=, __VA_ARGS__)        \
    X(GT, ">", >, __VA_ARGS__)          \
    X(GE, ">=", >=, __VA_ARGS__)

#ifdef __cplusplus
extern "C" {
#endif

/* ---- run list ---- */
typedef struct test_t_func_node {
    char *label;
    void (*func)(void);
    struct test_t_func_node *next;
} test_t_func_node;

typedef struct test_t_failed_node {
    char *label;
    struct test_t_failed_node *next;
} test_t_failed_node;

extern TEST_T_API test_t_func_node *test_t_f_beging;
extern TEST_T_API uint64_t test_t_count_tests;

TEST_T_API void test_t_append_func(void (*func)(void), const char *label);
/* The source place of the tests registered since the last call; the
 * declaration forms call it after they register. */
TEST_T_API void test_t_note_place(const char *file, int line);
TEST_T_API int64_t test_t_extract_num__f(const char *text);
TEST_T_API void test_t_clear_all_func(test_t_func_node **head);
TEST_T_API void test_t_purge_tests(void);
TEST_T_API void test_t_run_all_tests_args(int argc, char **argv);
/* The exit status of the last run by the rules of -e: 1 when a test failed,
 * nothing was selected or a report could not be delivered, 77 when every
 * selected test skipped, 0 otherwise; for a main of one's own:
 * return test_t_exit_status(); */
TEST_T_API int test_t_exit_status(void);
/* The ready mains' entry: reads the command line strictly (an unknown
 * option, a stray argument or a bad value: a line on standard error and 2),
 * runs the tests and returns the exit status by the rules of -e; passing
 * checks print nothing unless -v is given. For a main of one's own:
 * return test_t_main(argc, argv); */
TEST_T_API int test_t_main(int argc, char **argv);

/* ---- sequential run and report ---- */
extern TEST_T_API uint64_t test_t_count_pass_local;
extern TEST_T_API uint64_t test_t_count_fail_local;
extern TEST_T_API uint64_t test_t_count_pass_global;
extern TEST_T_API uint64_t test_t_count_fail_global;
extern TEST_T_API test_t_failed_node *test_t_failed_l;

TEST_T_API void test_t_run_all_tests(void);
TEST_T_API void test_t_execute_all(test_t_func_node *first);
TEST_T_API void test_t_head_run(uint64_t count, struct timespec *start);
TEST_T_API void test_t_begin_execute_func(const char *label, struct timespec *start);
TEST_T_API void test_t_end_execute_func(const char *label, struct timespec start);
TEST_T_API void test_t_stat_end_run(uint64_t count, struct timespec start);
TEST_T_API void test_t_append_failed_list(test_t_failed_node **head, const char *label);
TEST_T_API void test_t_list_failed_test(test_t_failed_node *first);

/* ---- command line and settings ---- */
extern TEST_T_API bool test_t_help;
extern TEST_T_API bool test_t_some_thing_wrong;
extern TEST_T_API bool test_t_ordered;
extern TEST_T_API bool test_t_unicolour;
extern TEST_T_API bool test_t_removelog;
extern TEST_T_API char *test_t_savelog;
extern TEST_T_API int64_t test_t_parallel_nb;
extern TEST_T_API bool test_t_is_parallel_nb;
extern TEST_T_API int64_t test_t_width;
extern TEST_T_API bool test_t_is_width;
extern TEST_T_API char *test_t_timeunit;
extern TEST_T_API bool test_t_progress;
extern TEST_T_API char *test_t_default_timeunit;
extern TEST_T_API char *test_t_default_savelog;

TEST_T_API void test_t_parse_options(int argc, char **argv);
TEST_T_API void test_t_usage(int argc, char **argv);
/* The number behind the last "=" (or in the whole word when it has none);
 * -1 when the word holds none, -2 when it does not fit in 63 bits. */
TEST_T_API int64_t test_t_extract_num_after_equal_symbole_in_string(const char *text);
TEST_T_API char *test_t_extract_string_after_equal_symbole_in_string(char *text);

/* ---- selective runs ----
 * The variadic functions read each position as a uint64_t; call them
 * through the macros of the same name (below), which convert each
 * position, so that int literals are safe. */
TEST_T_API void test_t_run_some_tests(uint64_t n, ...);
TEST_T_API void test_t_run_some_tests_ordered(uint64_t n, ...);
TEST_T_API void test_t_run_all_tests_exept(uint64_t n, ...);
/* values[0] is n, values[1 .. given - 1] the positions; at most the
 * positions actually given are read, whatever n says. */
TEST_T_API void test_t_run_some_tests_list(size_t given, const uint64_t *values);
TEST_T_API void test_t_run_some_tests_ordered_list(size_t given, const uint64_t *values);
TEST_T_API void test_t_run_all_tests_exept_list(size_t given, const uint64_t *values);
TEST_T_API void test_t_execute_one_test(test_t_func_node *first, uint64_t position);
TEST_T_API void test_t_execute_some_tests_ordered(test_t_func_node *first, uint64_t n, const uint64_t *positions);
TEST_T_API void test_t_execute_all_tests_exept(test_t_func_node *first, uint64_t n, const uint64_t *positions);
TEST_T_API bool test_t_is_in_array(const uint64_t *positions, uint64_t count, uint64_t value);

/* ---- check functions ---- */
TEST_T_API bool test_t_expected_true_f(bool flag);
TEST_T_API bool test_t_expected_false_f(bool flag);
TEST_T_API bool test_t_expected_true_f_name(bool flag, const char *name);
TEST_T_API bool test_t_expected_false_f_name(bool flag, const char *name);

#define TEST_T_DECLARE_CHECK(OP, text, op, T, type)                   \
    TEST_T_API bool test_t_expected_##OP##_TYPE_##T(type first, type second);           \
    TEST_T_API bool test_t_expected_##OP##_name_TYPE_##T(type first, type second,       \
                                       const char *name);
#define TEST_T_DECLARE_CHECKS_OF_TYPE(T, type) \
    TEST_T_FOR_EACH_OP(TEST_T_DECLARE_CHECK, T, type)
TEST_T_FOR_EACH_TYPE(TEST_T_DECLARE_CHECKS_OF_TYPE)
#undef TEST_T_DECLARE_CHECKS_OF_TYPE
#undef TEST_T_DECLARE_CHECK

/* ---- parallel run ---- */
extern TEST_T_API FILE **test_t_f_ou_th;
extern TEST_T_API char **test_t_log_name_file_thrd;
extern TEST_T_API pthread_t *test_t_id_thread_self;
extern TEST_T_API uint64_t *test_t_count_pass_test;
extern TEST_T_API uint64_t *test_t_count_fail_test;
extern TEST_T_API uint64_t *test_t_count_pass_thread;
extern TEST_T_API uint64_t *test_t_count_fail_thread;
extern TEST_T_API test_t_failed_node **test_t_thread_test_failed_l;
extern TEST_T_API pthread_mutex_t test_t_mut_global_list_fail;
extern TEST_T_API pthread_mutex_t test_t_mut_current_test;
extern TEST_T_API pthread_mutex_t test_t_mut_count_pass_global;
extern TEST_T_API pthread_mutex_t test_t_mut_count_fail_global;
extern TEST_T_API pthread_mutex_t test_t_mut_count_pass_local;
extern TEST_T_API pthread_mutex_t test_t_mut_count_fail_local;

TEST_T_API void test_t_run_all_tests_parallel(int64_t workers);
TEST_T_API void test_t_init_parallel_test_(void);
TEST_T_API void test_t_final_parallel_test_(void);
TEST_T_API void *test_t_run_parallel_tests(void *slot);
TEST_T_API void test_t_execute_test_parallel(int64_t slot);
TEST_T_API int64_t test_t_id_of_thread_executed(void);
TEST_T_API void test_t_head_all_parallel_run(struct timespec *start);
TEST_T_API void test_t_head_parallel_run(struct timespec *start, int64_t slot);
TEST_T_API void test_t_begin_execute_func_parallel(const char *label, struct timespec *start, int64_t slot);
TEST_T_API void test_t_end_execute_func_parallel(const char *label, struct timespec start, int64_t slot);
TEST_T_API void test_t_stat_end_parallel_run(uint64_t tests, struct timespec start, int64_t slot);
TEST_T_API void test_t_stat_end_all_parallel_run(uint64_t tests, struct timespec start);

/* ---- progress bar ---- */
TEST_T_API void *test_t_run_progress_tests(void *unused);
TEST_T_API void test_t_progress_test_(int unused);

/* ---- report helpers used by the assertion forms ---- */
/* Print free text on the report stream, as fprintf does. */
TEST_T_API void test_t_print_report(const char *format, ...)
    __attribute__((format(printf, 1, 2)));
/* The banners carry the skip message, joined to them at build time. */
TEST_T_API void test_t_skip(const char *plain_banner, const char *coloured_banner,
                 const char *file, int line, const char *func);
TEST_T_API bool test_t_check_true(bool expected, bool flag, const char *text,
                       const char *file, int line, const char *func);

/* Death forms: test_t_death_fork starts the child that runs the statement
 * (0 in the child, the child's id in the test, -1 when none could start);
 * the child ends through test_t_death_child_end once the statement
 * returns; test_t_death_check waits for it and counts and reports the
 * check. kind: 0 exits with `expected`, 1 dies by signal `expected`,
 * 2 dies (a signal or a non-zero exit status). */
TEST_T_API int test_t_death_fork(void);
TEST_T_API void test_t_death_child_end(void);
TEST_T_API bool test_t_death_check(int pid, int kind, int expected, const char *statement,
                        const char *file, int line, const char *func);

#define TEST_T_DECLARE_FORM_BODY(OP, text, op, T, type)                     \
    TEST_T_API bool test_t_check_##OP##_TYPE_##T(type first, type second,              \
                                      const char *first_text,               \
                                      const char *second_text,              \
                                      const char *file, int line,           \
                                      const char *func);
#define TEST_T_DECLARE_FORM_BODIES_OF_TYPE(T, type) \
    TEST_T_FOR_EACH_OP(TEST_T_DECLARE_FORM_BODY, T, type)
TEST_T_FOR_EACH_TYPE(TEST_T_DECLARE_FORM_BODIES_OF_TYPE)
#undef TEST_T_DECLARE_FORM_BODIES_OF_TYPE
#undef TEST_T_DECLARE_FORM_BODY

/* Where the running test counts its passing checks while nothing hears
 * of them (no pass line printed, no listener for passes), else null; set
 * for the thread that runs the test's body. A passing check then costs a
 * compare and a count: no call. */
extern TEST_T_API __thread uint64_t *test_t_silent_passes __attribute__((tls_model("initial-exec")));

#if !defined(TEST_T_STANDARD_TOO_OLD_)
/* Whether a tag's checks order its values as the C operators do: the
 * integer tags. The floating tags compare within a window and the texts by
 * their characters, so their checks always take the call. */
#define TEST_T_QUICK_ORDER_CHAR(first, op, second) ((first)op(second))
#define TEST_T_QUICK_ORDER_U_CHAR(first, op, second) ((first)op(second))
#define TEST_T_QUICK_ORDER_INT(first, op, second) ((first)op(second))
#define TEST_T_QUICK_ORDER_U_INT(first, op, second) ((first)op(second))
#define TEST_T_QUICK_ORDER_L_INT(first, op, second) ((first)op(second))
#define TEST_T_QUICK_ORDER_U_L_INT(first, op, second) ((first)op(second))
#define TEST_T_QUICK_ORDER_SIZE_T(first, op, second) ((first)op(second))
#define TEST_T_QUICK_ORDER_FLOAT(first, op, second) false
#define TEST_T_QUICK_ORDER_DOUBLE(first, op, second) false
#define TEST_T_QUICK_ORDER_L_DOUBLE(first, op, second) false
#define TEST_T_QUICK_ORDER_STRING(first, op, second) false

/* A comparison decided in place: a passing check that nothing hears of is
 * counted here; any other goes to the check function, which decides,
 * counts and reports it. */
#define TEST_T_DEFINE_QUICK_CHECK_(OP, text, op, T, type)                                      \
    static inline bool test_t_quick_check_##OP##_TYPE_##T(                                      \
        type first, type second, const char *first_text, const char *second_text,               \
        const char *file, int line, const char *func) {                                         \
        uint64_t *const passes = test_t_silent_passes;                                          \
        if (passes != NULL && TEST_T_QUICK_ORDER_##T(first, op, second)) {                      \
            ++*passes;                                                                          \
            return true;                                                                        \
        }                                                                                       \
        return test_t_check_##OP##_TYPE_##T(first, second, first_text, second_text, file, line, \
                                            func);                                              \
    }
#define TEST_T_DEFINE_QUICK_CHECKS_OF_TYPE_(T, type) \
    TEST_T_FOR_EACH_OP(TEST_T_DEFINE_QUICK_CHECK_, T, type)
TEST_T_FOR_EACH_TYPE(TEST_T_DEFINE_QUICK_CHECKS_OF_TYPE_)
#undef TEST_T_DEFINE_QUICK_CHECKS_OF_TYPE_
#undef TEST_T_DEFINE_QUICK_CHECK_

static inline bool test_t_quick_check_true(bool expected, bool flag, const char *text,
                                           const char *file, int line, const char *func) {
    uint64_t *const passes = test_t_silent_passes;
    if (passes != NULL && flag == expected) {
        ++*passes;
        return true;
    }
    return test_t_check_true(expected, flag, text, file, line, func);
}
#endif

/* TYPE_STRING forms for operands that may be const char *. */
#define TEST_T_DECLARE_TEXT_FORM_BODY(OP, text, op, ...)                          \
    TEST_T_API bool test_t_check_text_##OP(const char *first, const char *second,            \
                                const char *first_text, const char *second_text,  \
                                const char *file, int line, const char *func);
TEST_T_FOR_EACH_OP(TEST_T_DECLARE_TEXT_FORM_BODY, ~)
#undef TEST_T_DECLARE_TEXT_FORM_BODY

/* ---- value forms: tolerance, ULPs, bytes, pointers, wider integers ----
 * Each decides its check, counts it once and prints its lines. The digits
 * arguments give the significant digits that read a value back: 9 for a
 * float operand, 17 for a double, 21 for anything else. */
TEST_T_API bool test_t_check_near(long double first, long double second, long double tolerance,
                       int first_digits, int second_digits, int tolerance_digits,
                       const char *first_text, const char *second_text,
                       const char *tolerance_text, const char *file, int line,
                       const char *func);
TEST_T_API bool test_t_check_float_eq(float first, float second, const char *first_text,
                           const char *second_text, const char *file, int line,
                           const char *func);
TEST_T_API bool test_t_check_double_eq(double first, double second, const char *first_text,
                            const char *second_text, const char *file, int line,
                            const char *func);
/* equal: the form wants the bytes equal (MEM_EQ) or different (MEM_NE). */
TEST_T_API bool test_t_check_mem(bool equal, const void *first, const void *second, size_t size,
                      const char *first_text, const char *second_text, const char *size_text,
                      const char *file, int line, const char *func);
/* null: the form wants a null pointer (NULL) or another (NOT_NULL). */
TEST_T_API bool test_t_check_null(bool null, const volatile void *pointer, const char *text,
                       const char *file, int line, const char *func);
/* Addresses, for the generic EQ and NE over pointers that are not text. */
TEST_T_API bool test_t_check_pointer_EQ(const volatile void *first, const volatile void *second,
                             const char *first_text, const char *second_text,
                             const char *file, int line, const char *func);
TEST_T_API bool test_t_check_pointer_NE(const volatile void *first, const volatile void *second,
                             const char *first_text, const char *second_text,
                             const char *file, int line, const char *func);

/* The integer types wider than the tags, for the generic forms:
 * X(name, type). */
#define TEST_T_FOR_EACH_WIDE_INTEGER(X, ...)              \
    X(long_long, long long, __VA_ARGS__)                  \
    X(unsigned_long_long, unsigned long long, __VA_ARGS__)
#define TEST_T_DECLARE_WIDE_FORM_BODY(OP, text, op, name, type)                     \
    TEST_T_API bool test_t_check_##name##_##OP(type first, type second, const char *first_text, \
                                    const char *second_text, const char *file,        \
                                    int line, const char *func);
#define TEST_T_DECLARE_WIDE_FORM_BODIES(name, type, ...) \
    TEST_T_FOR_EACH_OP(TEST_T_DECLARE_WIDE_FORM_BODY, name, type)
TEST_T_FOR_EACH_WIDE_INTEGER(TEST_T_DECLARE_WIDE_FORM_BODIES, ~)
#undef TEST_T_DECLARE_WIDE_FORM_BODIES
#undef TEST_T_DECLARE_WIDE_FORM_BODY

/* Text with a length, which may hold NUL bytes (std::string and
 * std::string_view operands); a null first or second is no text. */
#define TEST_T_DECLARE_SIZED_TEXT_FORM_BODY(OP, text, op, ...)                          \
    TEST_T_API bool test_t_check_sized_text_##OP(const char *first, size_t first_length,           \
                                      const char *second, size_t second_length,         \
                                      const char *first_text, const char *second_text,  \
                                      const char *file, int line, const char *func);
TEST_T_FOR_EACH_OP(TEST_T_DECLARE_SIZED_TEXT_FORM_BODY, ~)
#undef TEST_T_DECLARE_SIZED_TEXT_FORM_BODY

/* ---- fixtures, table-driven tests, context, skipped tests ----
 * The registration of the TEST_F, TEST_TABLE and TEST_TABLE_F forms: a
 * test whose body reads per-test data. test_t_append_case appends one
 * test; test_t_append_table appends `rows` tests named "<name>[i]", each
 * running `func` with its row index (test_t_case_row(), read by the
 * body through the running test). `array` is the array's text, for the
 * failure messages. */
TEST_T_API void test_t_append_case(void (*func)(void), const char *label);
TEST_T_API void test_t_append_table(void (*func)(void), const char *name, const char *array, size_t rows);
TEST_T_API size_t test_t_case_row(void);
/* TEST_TYPED: the test of the `index`th type of `types` (the types'
 * text, comma-separated), named "<name><<type>>". */
TEST_T_API void test_t_append_typed(void (*func)(void), const char *name, const char *types,
                                    size_t index);
/* A fixture's set-up (set_up true) or tear-down, found by the fixture's
 * name when its tests run, so that it may stand in another file. */
TEST_T_API void test_t_fixture_part(const char *fixture, bool set_up, void (*part)(void *self));
/* C fixtures: a zeroed object of `size` bytes, and its release. */
TEST_T_API void *test_t_fixture_new(size_t size);
TEST_T_API void test_t_fixture_free(void *self);
/* Runs the fixture's set-up, if any; false when the body must not run (a
 * check failed in the set-up, or it skipped the test). */
TEST_T_API bool test_t_fixture_set_up(const char *fixture, void *self);
TEST_T_API void test_t_fixture_tear_down(const char *fixture, void *self);
/* A C fixture's test: a zeroed object of `size` bytes, its set-up, the
 * body, its tear-down (also after a stop), its release. */
TEST_T_API void test_t_run_fixture(const char *fixture, size_t size, void (*body)(void *self));
/* CONTEXT: the text attached to the running test's next failures. */
TEST_T_API void test_t_context(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* SKIP_TEST: the running test's verdict becomes skipped. */
TEST_T_API void test_t_skip_test(const char *reason, const char *file, int line, const char *func);

/* The exception forms (C++ only): called once per form, from inside the
 * handler when the statement threw (thrown), so that the exception can be
 * named. */
TEST_T_API bool test_t_check_throw(bool thrown, bool passed, const char *statement_text,
                        const char *expectation, const char *file, int line,
                        const char *func);

/* ---- stopping a test, failures of one's own, C strings, any values ----
 * test_t_stop ends the running test when the runner on the calling thread
 * can take it back: how TEST_T_STOP_JUMP jumps back to it (C), how
 * TEST_T_STOP_THROW throws what only the runner catches (C++); how
 * TEST_T_STOP_RECORD, or a thread that runs no test, goes on. `fatal`
 * counts a fatal failure of the running test (a skip is none). In the
 * child of a death form, the child ends as if the statement returned. */
#define TEST_T_STOP_RECORD 0
#define TEST_T_STOP_JUMP 1
#define TEST_T_STOP_THROW 2
TEST_T_API void test_t_stop(bool fatal, int how);
/* Whether the running test has had a failed check, a fatal failure. */
TEST_T_API bool test_t_has_failure(void);
TEST_T_API bool test_t_has_fatal_failure(void);
TEST_T_API uint64_t test_t_fatal_failures(void);
/* Called in a handler that caught everything: rethrows the stop of a
 * fatal failure, which is the runner's. */
TEST_T_API void test_t_pass_stop_on(void);
/* FAIL (kind 2), ADD_FAILURE (kind 1), SUCCEED (kind 0): `format` starts
 * with a newline that is not part of the message (so that it is never
 * empty), the rest printf-style. */
TEST_T_API bool test_t_check_own(int kind, const char *file, int line, const char *func,
                                 const char *format, ...) __attribute__((format(printf, 5, 6)));
/* ASSERT_NO_FATAL_FAILURE: had_none is false when the statement had one. */
TEST_T_API bool test_t_check_no_fatal(bool had_none, const char *statement, const char *file,
                                      int line, const char *func);
/* EXPECT_STREQ (kind 0), STRNE (1), STRCASEEQ (2), STRCASENE (3); a null
 * pointer is a value, equal only to another. */
TEST_T_API bool test_t_check_str(int kind, const char *first, const char *second,
                                 const char *first_text, const char *second_text,
                                 const char *file, int line, const char *func);
/* The C++ comparisons of any values: `passed` decided by the form, the
 * value texts made only for a failure (null when it passed). */
TEST_T_API bool test_t_check_values(bool passed, const char *op_text, const char *first_text,
                                    const char *second_text, const char *first_value,
                                    const char *second_value, const char *file, int line,
                                    const char *func);
/* TEST_T_CHECK and the other natural checks: `value` the expression's
 * value, or both operands with the operator between them. */
TEST_T_API bool test_t_check_expression(bool passed, bool expected, const char *text,
                                        const char *value, const char *file, int line,
                                        const char *func);
/* SUBCASE: whether the running body enters the subcase `name` on this
 * run; one it entered is left through test_t_subcase_leave (`unwinding`
 * when a stop or an exception leaves it). */
TEST_T_API bool test_t_subcase_enter(const char *name);
TEST_T_API void test_t_subcase_leave(bool unwinding);
/* The C++ forms (message.hpp): after test_t_form_begin a failure is held
 * until test_t_form_failed reports it, with `message` after its lines, and
 * stops the test as `how` says (-1: goes on); test_t_form_passed ends a
 * form whose check passed and returns `passed`. */
TEST_T_API void test_t_form_begin(void);
TEST_T_API bool test_t_form_passed(bool passed);
TEST_T_API void test_t_form_failed(const char *message, size_t length, int how);
/* A form's message stream, from its first << to its end, and how to
 * release it: the runner releases what an exception left open. */
TEST_T_API void test_t_message_opened(void *stream, void (*release)(void *stream));
TEST_T_API void test_t_message_closed(void *stream);
/* The depth of the forms under way on the thread, which the two above
 * change; the forms change it in place, so that a passing check costs no
 * call more. */
extern TEST_T_API __thread int test_t_form_depth __attribute__((tls_model("initial-exec")));

#ifdef __cplusplus
}
#endif

/* The selective runners called through these macros take their positions
 * as uint64_t whatever integer type the caller writes. */
#ifdef __cplusplus
template <typename... Positions>
inline void test_t_call_with_positions_(void (*runner)(size_t, const uint64_t *),
                                        Positions... positions) {
    const uint64_t values[] = {static_cast<uint64_t>(positions)...};
    runner(sizeof...(Positions), values);
}
#define TEST_T_WITH_POSITIONS_(runner, ...) test_t_call_with_positions_(runner, __VA_ARGS__)
#else
#define TEST_T_WITH_POSITIONS_(runner, ...)                                    \
    runner(sizeof((const uint64_t[]){__VA_ARGS__}) / sizeof(uint64_t),        \
           (const uint64_t[]){__VA_ARGS__})
#endif
#define test_t_run_some_tests(...) TEST_T_WITH_POSITIONS_(test_t_run_some_tests_list, __VA_ARGS__)
#define test_t_run_some_tests_ordered(...) \
    TEST_T_WITH_POSITIONS_(test_t_run_some_tests_ordered_list, __VA_ARGS__)
#define test_t_run_all_tests_exept(...) \
    TEST_T_WITH_POSITIONS_(test_t_run_all_tests_exept_list, __VA_ARGS__)

/* The entry points that a main calls keep their short names in this header,
 * as function-like macros: every main written for the framework calls them,
 * while code under test may still define a variable of the same name (a
 * name not followed by a parenthesis is left alone), and the library itself
 * defines no short name. */
#define run_all_tests_args(argc, argv) test_t_run_all_tests_args(argc, argv)
#define run_all_tests() test_t_run_all_tests()
/* The selective runners convert each position to uint64_t. */
#define run_some_tests(...) test_t_run_some_tests(__VA_ARGS__)
#define run_some_tests_ordered(...) test_t_run_some_tests_ordered(__VA_ARGS__)
#define run_all_tests_exept(...) test_t_run_all_tests_exept(__VA_ARGS__)

#endif
