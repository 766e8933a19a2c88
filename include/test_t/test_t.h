#ifndef TEST_T_TEST_T_H
#define TEST_T_TEST_T_H

/* The declaration form TEST(<name>) and the assertion forms. Each form
 * captures the place, the operand texts and the operands, and calls one
 * function that decides, counts and prints. */

#include "test_t_api.h"

/* ---- declaration ----
 * TEST(name) { body } defines the body TEST_<name>____<n> and a start-up
 * function that appends it to the run list before main, in declaration
 * order; n counts the TEST declarations of the file from 0. Both have
 * internal linkage, so that two files may each declare a test of the same
 * name. A test's number is its position in the run list. */
#define TEST(name) TEST_T_DECLARE_(name, __COUNTER__)
#define TEST_T_DECLARE_(name, n) TEST_T_DECLARE_N_(name, n)
#define TEST_T_DECLARE_N_(name, n)                                                \
    static void TEST_##name##____##n(void);                                       \
    static void append_test_##name##_##n(void) __attribute__((constructor));      \
    static void append_test_##name##_##n(void) {                                  \
        append_func(TEST_##name##____##n, "TEST(" #name "): test N\xC2\xB0 " #n "|"); \
    }                                                                             \
    static void TEST_##name##____##n(void)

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

/* A text operand, const or not; anything but a pointer to char is refused. */
static inline char *test_t_text(const char *text) { return (char *)text; }

#include "generic_forms.h"
#include "test_t_forms.h"

/* ---- value forms ----
 * EXPECT_NEAR(a, b, tolerance): |a - b| <= tolerance in long double.
 * EXPECT_FLOAT_EQ(a, b), EXPECT_DOUBLE_EQ(a, b): within 4 units in the last
 * place. EXPECT_MEM_EQ(a, b, size), EXPECT_MEM_NE: the bytes. EXPECT_NULL(p),
 * EXPECT_NOT_NULL(p). Each with its stopping ASSERT_ twin; each operand is
 * evaluated once. Floating values print with the digits that read them
 * back in the operand's own type. */
#ifdef __cplusplus
namespace test_t_generic {
template <class V>
constexpr int digits() {
    return std::is_same_v<V, float> ? 9 : std::is_same_v<V, double> ? 17 : 21;
}
}  // namespace test_t_generic
#define TEST_T_DIGITS_(x) test_t_generic::digits<std::decay_t<decltype(x)>>()
#else
#define TEST_T_DIGITS_(x) _Generic((x), float: 9, double: 17, default: 21)
#endif

/* The operand texts are made by the outermost macro, before the operands'
 * own macros (NULL, say) expand. */
#define TEST_T_NEAR_FORM_(first, second, tolerance, first_text, second_text,          \
                          tolerance_text, on_failure)                                    \
    do {                                                                                  \
        if (!test_t_check_near((first), (second), (tolerance), TEST_T_DIGITS_(first),     \
                               TEST_T_DIGITS_(second), TEST_T_DIGITS_(tolerance),        \
                               first_text, second_text, tolerance_text,                   \
                               __FILE__, __LINE__, __func__)) {                           \
            on_failure                                                                    \
        }                                                                                 \
    } while (0)
#define EXPECT_NEAR(first, second, tolerance) \
    TEST_T_NEAR_FORM_(first, second, tolerance, #first, #second, #tolerance, ;)
#define ASSERT_NEAR(first, second, tolerance) \
    TEST_T_NEAR_FORM_(first, second, tolerance, #first, #second, #tolerance, return;)

#define TEST_T_ULP_FORM_(kind, first, second, first_text, second_text, on_failure)            \
    do {                                                                                     \
        if (!test_t_check_##kind##_eq((first), (second), first_text, second_text, __FILE__,  \
                                      __LINE__, __func__)) {                                 \
            on_failure                                                                       \
        }                                                                                    \
    } while (0)
#define EXPECT_FLOAT_EQ(first, second) TEST_T_ULP_FORM_(float, first, second, #first, #second, ;)
#define ASSERT_FLOAT_EQ(first, second) \
    TEST_T_ULP_FORM_(float, first, second, #first, #second, return;)
#define EXPECT_DOUBLE_EQ(first, second) \
    TEST_T_ULP_FORM_(double, first, second, #first, #second, ;)
#define ASSERT_DOUBLE_EQ(first, second) \
    TEST_T_ULP_FORM_(double, first, second, #first, #second, return;)

#define TEST_T_MEM_FORM_(equal, first, second, size, first_text, second_text, size_text, \
                         on_failure)                                                       \
    do {                                                                                  \
        if (!test_t_check_mem(equal, (first), (second), (size), first_text, second_text,   \
                              size_text, __FILE__, __LINE__, __func__)) {                 \
            on_failure                                                                    \
        }                                                                                 \
    } while (0)
#define EXPECT_MEM_EQ(first, second, size) \
    TEST_T_MEM_FORM_(true, first, second, size, #first, #second, #size, ;)
#define ASSERT_MEM_EQ(first, second, size) \
    TEST_T_MEM_FORM_(true, first, second, size, #first, #second, #size, return;)
#define EXPECT_MEM_NE(first, second, size) \
    TEST_T_MEM_FORM_(false, first, second, size, #first, #second, #size, ;)
#define ASSERT_MEM_NE(first, second, size) \
    TEST_T_MEM_FORM_(false, first, second, size, #first, #second, #size, return;)

/* Defined here without guards: a test's own header that defines these
 * names under #ifndef, included after this one, leaves them ours. */
#define TEST_T_NULL_FORM_(null, pointer, text, on_failure)                                  \
    do {                                                                                   \
        if (!test_t_check_null(null, (pointer), text, __FILE__, __LINE__, __func__)) {     \
            on_failure                                                                     \
        }                                                                                  \
    } while (0)
#define EXPECT_NULL(pointer) TEST_T_NULL_FORM_(true, pointer, #pointer, ;)
#define ASSERT_NULL(pointer) TEST_T_NULL_FORM_(true, pointer, #pointer, return;)
#define EXPECT_NOT_NULL(pointer) TEST_T_NULL_FORM_(false, pointer, #pointer, ;)
#define ASSERT_NOT_NULL(pointer) TEST_T_NULL_FORM_(false, pointer, #pointer, return;)

/* ---- death forms: the statement runs in a child process of the test ---- */
#define TEST_T_DEATH_FORM_(kind, expected, statement, text, on_failure)                  \
    do {                                                                               \
        const int test_t_death_pid_ = test_t_death_fork();                             \
        if (test_t_death_pid_ == 0) {                                                  \
            statement;                                                                 \
            test_t_death_child_end();                                                  \
        }                                                                              \
        if (!test_t_death_check(test_t_death_pid_, kind, expected, text, __FILE__,     \
                                __LINE__, __func__)) {                                 \
            on_failure                                                                 \
        }                                                                              \
    } while (0)
#define EXPECT_EXIT(statement, status) TEST_T_DEATH_FORM_(0, status, statement, #statement, ;)
#define ASSERT_EXIT(statement, status) TEST_T_DEATH_FORM_(0, status, statement, #statement, return;)
#define EXPECT_SIGNAL(statement, signal) TEST_T_DEATH_FORM_(1, signal, statement, #statement, ;)
#define ASSERT_SIGNAL(statement, signal) \
    TEST_T_DEATH_FORM_(1, signal, statement, #statement, return;)
#define EXPECT_DEATH(statement) TEST_T_DEATH_FORM_(2, 0, statement, #statement, ;)
#define ASSERT_DEATH(statement) TEST_T_DEATH_FORM_(2, 0, statement, #statement, return;)

#ifdef __cplusplus
/* ---- exception forms (C++) ----
 * EXPECT_THROW(statement, type), EXPECT_NO_THROW(statement),
 * EXPECT_ANY_THROW(statement), and their ASSERT_ twins. The check is made
 * inside the handler, where what was thrown can still be named. */
#define TEST_T_THROW_FORM_(statement, statement_text, expectation, expected_catch, thrown_passes, \
                           nothing_passes, on_failure)                                      \
    do {                                                                                    \
        bool test_t_thrown_ = false, test_t_passed_ = false;                                \
        try {                                                                               \
            statement;                                                                      \
        }                                                                                   \
        expected_catch catch (...) {                                                        \
            test_t_thrown_ = true;                                                          \
            test_t_passed_ = test_t_check_throw(true, thrown_passes, statement_text,        \
                                                expectation, __FILE__, __LINE__, __func__); \
        }                                                                                   \
        if (!test_t_thrown_)                                                                \
            test_t_passed_ = test_t_check_throw(false, nothing_passes, statement_text,      \
                                                expectation, __FILE__, __LINE__, __func__); \
        if (!test_t_passed_) {                                                              \
            on_failure                                                                      \
        }                                                                                   \
    } while (0)
#define TEST_T_CATCH_(type, statement_text, expectation)                                    \
    catch (type const &) {                                                                  \
        test_t_thrown_ = true;                                                              \
        test_t_passed_ = test_t_check_throw(true, true, statement_text, expectation,        \
                                            __FILE__, __LINE__, __func__);                  \
    }
#define TEST_T_THROW_(statement, type, on_failure)                                            \
    TEST_T_THROW_FORM_(statement, #statement, "throws (" #type ")",                          \
                       TEST_T_CATCH_(type, #statement, "throws (" #type ")"), false, false,  \
                       on_failure)
#define EXPECT_THROW(statement, type) TEST_T_THROW_(statement, type, ;)
#define ASSERT_THROW(statement, type) TEST_T_THROW_(statement, type, return;)
#define EXPECT_NO_THROW(statement) \
    TEST_T_THROW_FORM_(statement, #statement, "throws nothing", , false, true, ;)
#define ASSERT_NO_THROW(statement) \
    TEST_T_THROW_FORM_(statement, #statement, "throws nothing", , false, true, return;)
#define EXPECT_ANY_THROW(statement) \
    TEST_T_THROW_FORM_(statement, #statement, "throws", , true, false, ;)
#define ASSERT_ANY_THROW(statement) \
    TEST_T_THROW_FORM_(statement, #statement, "throws", , true, false, return;)
#endif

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
