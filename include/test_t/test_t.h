#ifndef TEST_T_TEST_T_H
#define TEST_T_TEST_T_H

/* The declaration form TEST(<name>) and the assertion forms. Each form
 * captures the place, the operand texts and the operands, and calls one
 * function that decides, counts and prints. */

#include "test_t_api.h"

/* ---- declaration ----
 * TEST(name) { body } defines the body TEST_<name>____<n> and a start-up
 * function that appends it to the run list before main, in declaration
 * order; n counts the TEST declarations of the file from 0. Both are
 * declared before they are defined, with the same words, so that a test
 * file builds cleanly under -Wmissing-prototypes / -Wmissing-declarations. */
#define TEST(name) TEST_T_DECLARE_(name, __COUNTER__)
#define TEST_T_DECLARE_(name, n) TEST_T_DECLARE_N_(name, n)
#define TEST_T_DECLARE_N_(name, n)                                                \
    void TEST_##name##____##n(void);                                              \
    void append_test_##name##_##n(void);                                          \
    __attribute__((constructor)) void append_test_##name##_##n(void) {           \
        append_func(TEST_##name##____##n, "TEST(" #name "): test N\xC2\xB0 " #n "|"); \
    }                                                                             \
    void TEST_##name##____##n(void)

/* ---- truth forms ---- */
#define TEST_T_TRUTH_FORM_(expected, condition, text, on_failure)                   \
    do {                                                                           \
        if (!test_t_check_true(expected, (condition) ? true : false, text, __FILE__, \
                               __LINE__, __func__)) {                              \
            on_failure                                                             \
        }                                                                          \
    } while (0)
#define ASSERT_TRUE(condition) TEST_T_TRUTH_FORM_(true, condition, #condition, return;)
#define ASSERT_FALSE(condition) TEST_T_TRUTH_FORM_(false, condition, #condition, return;)
#define EXPECT_TRUE(condition) TEST_T_TRUTH_FORM_(true, condition, #condition, ;)
#define EXPECT_FALSE(condition) TEST_T_TRUTH_FORM_(false, condition, #condition, ;)

/* ---- comparison forms: ASSERT_<OP>_TYPE_<T>, EXPECT_<OP>_TYPE_<T> ----
 * Both share one body; the stopping form returns from the test body after
 * a failure. The list of names is generated from the type and operator
 * lists into test_t_forms.h. */
#define TEST_T_COMPARE_FORM_(OP, T, first, second, first_text, second_text, on_failure) \
    do {                                                                               \
        if (!test_t_check_##OP##_TYPE_##T(first, second, first_text, second_text,      \
                                          __FILE__, __LINE__, __func__)) {             \
            on_failure                                                                 \
        }                                                                              \
    } while (0)

/* A text operand, const or not; anything but a pointer to char is refused.
 * The checks only read the text; the conversion drops const without a
 * cast, which -Wcast-qual would report in the user's build. */
#if defined(TEST_T_STANDARD_TOO_OLD_)
/* test_t_export.h has said why; C90 has no inline. */
#elif defined(__cplusplus)
static inline char *test_t_text(const char *text) { return const_cast<char *>(text); }
#else
static inline char *test_t_text(const char *text) {
    union {
        const char *constant;
        char *plain;
    } both;
    both.constant = text;
    return both.plain;
}
#endif

#include "generic_forms.h"
#include "test_t_forms.h"

/* ---- skip and free text ---- */
#define SKIP(message)                                                                \
    test_t_skip("===== SKIP" message "\n", "\033[0;32m===== SKIP" message "\n\033[0m", \
                __FILE__, __LINE__, __func__)
#define PRINT_REPORT(...) test_t_print_report(__VA_ARGS__)

/* Define TEST_T_MAIN before including this header in one test file to get
 * a main that hands the command line to the framework. */
#ifdef TEST_T_MAIN
int main(int argc, char **argv) {
    run_all_tests_args(argc, argv);
    return 0;
}
#endif

#endif
