#ifndef TEST_T_TEST_T_H
#define TEST_T_TEST_T_H

/* The declaration form TEST(<name>) and the assertion forms. Each form
 * captures the place, the operand texts and the operands, and calls one
 * function that decides, counts and prints. */

#include "test_t_api.h"

/* ---- the skeleton of every form ----
 * TEST_T_FORM_(passed, fatal): `passed` the call of the check function,
 * `fatal` 1 for the stopping (ASSERT_) forms, 0 for the others. In C a
 * failed stopping form jumps back to the runner; in C++ it throws what only
 * the runner catches, and every form takes `<< message` after it
 * (message.hpp); in C++ built without exceptions, it returns from the
 * enclosing function, which must then return void. No form expands to a
 * bare return otherwise, so a helper that returns a value may use them. */
#if defined(TEST_T_STANDARD_TOO_OLD_)
/* test_t_export.h has said why. */
#elif defined(__cplusplus)
#include "message.hpp"
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)
#define TEST_T_STOP_HOW_ TEST_T_STOP_THROW
#define TEST_T_LEAVE_1_
#else
#define TEST_T_STOP_HOW_ TEST_T_STOP_RECORD
#define TEST_T_LEAVE_1_ return
#endif
#define TEST_T_LEAVE_0_
#define TEST_T_HOW_0_ (-1)
#define TEST_T_HOW_1_ TEST_T_STOP_HOW_
/* The form without its guard against a dangling else, for forms that put
 * a statement of their own before it. */
#define TEST_T_FORM_TAIL_(passed, fatal)                                     \
    if (test_t::form_begin(), test_t::form_passed(passed)) {                   \
    } else                                                                   \
        TEST_T_LEAVE_##fatal##_ test_t::form_end{TEST_T_HOW_##fatal##_} = test_t::message()
#define TEST_T_FORM_(passed, fatal) \
    switch (0)                      \
    case 0:                         \
    default:                        \
        TEST_T_FORM_TAIL_(passed, fatal)
#else
#define TEST_T_STOP_HOW_ TEST_T_STOP_JUMP
#define TEST_T_ON_FAILURE_0_
#define TEST_T_ON_FAILURE_1_ test_t_stop(true, TEST_T_STOP_JUMP);
#define TEST_T_FORM_(passed, fatal)          \
    do {                                     \
        if (!(passed)) {                     \
            TEST_T_ON_FAILURE_##fatal##_     \
        }                                    \
    } while (0)
#endif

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
        test_t_append_func(TEST_##name##____##n, "TEST(" #name "): test N\xC2\xB0 " #n "|"); \
        test_t_note_place(__FILE__, __LINE__);                                     \
    }                                                                             \
    static void TEST_##name##____##n(void)

/* ---- fixtures and table-driven tests ----
 * FIXTURE_SETUP(tag) { ... } and FIXTURE_TEARDOWN(tag) { ... } work on
 * `self`, a pointer to the `struct tag` of the running test; each is
 * optional, at most one per fixture in the program (a second one does not
 * link), and may stand in another file than the tests. TEST_F(tag, name)
 * { ... } is the test `tag.name`: a fresh object (zeroed in C,
 * value-initialised in C++), set-up, body, tear-down; tear-down runs
 * whenever set-up ran, also after a stopping form or an exception ends the
 * body; a failed check in set-up skips the body.
 * TEST_TABLE(name, array) { ... } is one test per element, `name[i]`, with
 * `row` pointing to the const element; an empty array or a pointer does
 * not compile. TEST_TABLE_F(tag, name, array) is both. */
#ifdef __cplusplus
#define TEST_T_EXTERN_C_ extern "C"
#define TEST_T_FIXTURE_TYPE_(fixture) fixture
#define TEST_T_ROW_TYPE_(array) const std::remove_reference_t<decltype((array)[0])>
#define TEST_T_FIXTURE_CHECK_(fixture)                                                    \
    static_assert(std::is_class<fixture>::value,                                          \
                  "the fixture tag must name a struct type: " #fixture);
#define TEST_T_TABLE_CHECK_(array)                                                        \
    static_assert(std::is_array<std::remove_reference_t<decltype(array)>>::value,         \
                  "TEST_TABLE needs an array, not a pointer: " #array); \
    static_assert(std::extent<std::remove_reference_t<decltype(array)>>::value > 0,      \
                  "TEST_TABLE needs at least one row, and this array is empty: " #array);
/* A fresh value-initialised object, its set-up, the body and its
 * tear-down; an exception leaves after the tear-down. One instance per
 * fixture type: the body is a plain function. */
template <class T>
inline void test_t_run_fixture_(const char *fixture, void (*body)(T *self)) {
    T *self = new T();
#if !(defined(__cpp_exceptions) || defined(__EXCEPTIONS))
    if (test_t_fixture_set_up(fixture, self)) body(self);
    test_t_fixture_tear_down(fixture, self);
    delete self;
#else
    try {
        if (test_t_fixture_set_up(fixture, self)) body(self);
    } catch (...) {
        try {
            test_t_fixture_tear_down(fixture, self);
        } catch (...) {
            // the first exception is the one reported
        }
        delete self;
        throw;
    }
    try {
        test_t_fixture_tear_down(fixture, self);
    } catch (...) {
        delete self;
        throw;
    }
    delete self;
#endif
}
#define TEST_T_BODY_SELF_(fixture) fixture *self
#define TEST_T_SELF_CAST_(fixture, self) static_cast<fixture *>(self)
#define TEST_T_SELF_OF_(fixture) self
#define TEST_T_RUN_FIXTURE_(fixture, body) test_t_run_fixture_<fixture>(#fixture, body)
#else
#define TEST_T_EXTERN_C_
#define TEST_T_FIXTURE_TYPE_(fixture) struct fixture
#define TEST_T_ROW_TYPE_(array) const __typeof__((array)[0])
/* The field's name is what the compiler says when the tag names no
 * defined struct ("field ... has incomplete type"). */
#define TEST_T_FIXTURE_CHECK_(fixture) TEST_T_FIXTURE_CHECK_N_(fixture, __COUNTER__)
#define TEST_T_FIXTURE_CHECK_N_(fixture, n) TEST_T_FIXTURE_CHECK_NN_(fixture, n)
#define TEST_T_FIXTURE_CHECK_NN_(fixture, n) \
    struct test_t_fixture_check_##n { struct fixture fixture_tag_must_name_a_defined_struct; };
#define TEST_T_TABLE_CHECK_(array)                                                          \
    _Static_assert(!__builtin_types_compatible_p(__typeof__(array), __typeof__(&(array)[0])), \
                   "TEST_TABLE needs an array, not a pointer: " #array);              \
    _Static_assert(sizeof(array) / sizeof((array)[0]) > 0,                                  \
                   "TEST_TABLE needs at least one row, and this array is empty: " #array);
#define TEST_T_BODY_SELF_(fixture) void *self_
#define TEST_T_SELF_CAST_(fixture, self) ((struct fixture *)(self))
#define TEST_T_SELF_OF_(fixture) ((struct fixture *)self_)
#define TEST_T_RUN_FIXTURE_(fixture, body) \
    test_t_run_fixture(#fixture, sizeof(struct fixture), body)
#endif

#define FIXTURE_SETUP(fixture) TEST_T_FIXTURE_PART_(fixture, SETUP, setup, true)
#define FIXTURE_TEARDOWN(fixture) TEST_T_FIXTURE_PART_(fixture, TEARDOWN, teardown, false)
#define TEST_T_FIXTURE_PART_(fixture, PART, part, is_set_up)                                   \
    TEST_T_FIXTURE_CHECK_(fixture)                                                             \
    static void FIXTURE_##PART##_##fixture(TEST_T_FIXTURE_TYPE_(fixture) *self);               \
    TEST_T_EXTERN_C_ void test_t_fixture_##part##_of_##fixture(void *self);                    \
    TEST_T_EXTERN_C_ void test_t_fixture_##part##_of_##fixture(void *self) {                   \
        FIXTURE_##PART##_##fixture(TEST_T_SELF_CAST_(fixture, self));                          \
    }                                                                                          \
    static void test_t_register_##part##_##fixture(void) __attribute__((constructor));         \
    static void test_t_register_##part##_##fixture(void) {                                     \
        test_t_fixture_part(#fixture, is_set_up, test_t_fixture_##part##_of_##fixture);        \
    }                                                                                          \
    static void FIXTURE_##PART##_##fixture(TEST_T_FIXTURE_TYPE_(fixture) *self __attribute__((unused)))

#define TEST_F(fixture, name) TEST_T_F_(fixture, name, __COUNTER__)
#define TEST_T_F_(fixture, name, n) TEST_T_F_N_(fixture, name, n)
#define TEST_T_F_N_(fixture, name, n)                                                         \
    TEST_T_FIXTURE_CHECK_(fixture)                                                            \
    static void TEST_##fixture##_##name##____##n(TEST_T_FIXTURE_TYPE_(fixture) *self);        \
    static void test_t_case_body_##n(TEST_T_BODY_SELF_(fixture)) {                            \
        TEST_##fixture##_##name##____##n(TEST_T_SELF_OF_(fixture));                           \
    }                                                                                         \
    static void test_t_case_##n(void) { TEST_T_RUN_FIXTURE_(fixture, test_t_case_body_##n); } \
    static void append_test_##fixture##_##name##_##n(void) __attribute__((constructor));      \
    static void append_test_##fixture##_##name##_##n(void) {                                  \
        test_t_append_case(test_t_case_##n,                                                   \
                           "TEST(" #fixture "." #name "): test N\xC2\xB0 " #n "|");           \
        test_t_note_place(__FILE__, __LINE__);                                                \
    }                                                                                         \
    static void TEST_##fixture##_##name##____##n(                                             \
        TEST_T_FIXTURE_TYPE_(fixture) *self __attribute__((unused)))

#define TEST_TABLE(name, array) TEST_T_TABLE_(name, array, __COUNTER__)
#define TEST_T_TABLE_(name, array, n) TEST_T_TABLE_N_(name, array, n)
#define TEST_T_TABLE_N_(name, array, n)                                                       \
    TEST_T_TABLE_CHECK_(array)                                                                \
    static void TEST_##name##____##n(TEST_T_ROW_TYPE_(array) *row);                           \
    static void test_t_case_##n(void) { TEST_##name##____##n(&(array)[test_t_case_row()]); }  \
    static void append_test_##name##_##n(void) __attribute__((constructor));                  \
    static void append_test_##name##_##n(void) {                                              \
        test_t_append_table(test_t_case_##n, #name, #array, sizeof(array) / sizeof((array)[0])); \
        test_t_note_place(__FILE__, __LINE__);                                                \
    }                                                                                         \
    static void TEST_##name##____##n(TEST_T_ROW_TYPE_(array) *row __attribute__((unused)))

#define TEST_TABLE_F(fixture, name, array) TEST_T_TABLE_F_(fixture, name, array, __COUNTER__)
#define TEST_T_TABLE_F_(fixture, name, array, n) TEST_T_TABLE_F_N_(fixture, name, array, n)
#define TEST_T_TABLE_F_N_(fixture, name, array, n)                                            \
    TEST_T_FIXTURE_CHECK_(fixture)                                                            \
    TEST_T_TABLE_CHECK_(array)                                                                \
    static void TEST_##fixture##_##name##____##n(TEST_T_FIXTURE_TYPE_(fixture) *self,         \
                                                 TEST_T_ROW_TYPE_(array) *row);               \
    static void test_t_case_body_##n(TEST_T_BODY_SELF_(fixture)) {                            \
        TEST_##fixture##_##name##____##n(TEST_T_SELF_OF_(fixture), &(array)[test_t_case_row()]); \
    }                                                                                         \
    static void test_t_case_##n(void) { TEST_T_RUN_FIXTURE_(fixture, test_t_case_body_##n); } \
    static void append_test_##fixture##_##name##_##n(void) __attribute__((constructor));      \
    static void append_test_##fixture##_##name##_##n(void) {                                  \
        test_t_append_table(test_t_case_##n, #fixture "." #name, #array,                      \
                            sizeof(array) / sizeof((array)[0]));                              \
        test_t_note_place(__FILE__, __LINE__);                                                \
    }                                                                                         \
    static void TEST_##fixture##_##name##____##n(                                             \
        TEST_T_FIXTURE_TYPE_(fixture) *self __attribute__((unused)),                          \
        TEST_T_ROW_TYPE_(array) *row __attribute__((unused)))

/* ---- truth forms ---- */
#define TEST_T_TRUTH_FORM_(expected, condition, text, fatal)                                    \
    TEST_T_FORM_(test_t_quick_check_true(expected, (condition) ? true : false, text, __FILE__, \
                                         __LINE__, __func__),                                  \
                 fatal)
#define ASSERT_TRUE(condition) TEST_T_TRUTH_FORM_(true, condition, #condition, 1)
#define ASSERT_FALSE(condition) TEST_T_TRUTH_FORM_(false, condition, #condition, 1)
#define EXPECT_TRUE(condition) TEST_T_TRUTH_FORM_(true, condition, #condition, 0)
#define EXPECT_FALSE(condition) TEST_T_TRUTH_FORM_(false, condition, #condition, 0)

/* ---- comparison forms: ASSERT_<OP>_TYPE_<T>, EXPECT_<OP>_TYPE_<T> ----
 * Both share one body; the stopping form ends the test after a failure.
 * The list of names is generated from the type and operator lists into
 * test_t_forms.h. */
#define TEST_T_COMPARE_FORM_(OP, T, first, second, first_text, second_text, fatal)    \
    TEST_T_FORM_(test_t_quick_check_##OP##_TYPE_##T(first, second, first_text, second_text, \
                                                    __FILE__, __LINE__, __func__),          \
                 fatal)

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

/* ---- value forms ----
 * EXPECT_NEAR(a, b, tolerance): |a - b| <= tolerance in long double.
 * EXPECT_FLOAT_EQ(a, b), EXPECT_DOUBLE_EQ(a, b): within 4 units in the last
 * place. EXPECT_MEM_EQ(a, b, size), EXPECT_MEM_NE: the bytes. EXPECT_NULL(p),
 * EXPECT_NOT_NULL(p). Each with its stopping ASSERT_ twin; each operand is
 * evaluated once. Floating values print with the digits that read them
 * back in the operand's own type. */
#if defined(TEST_T_STANDARD_TOO_OLD_)
/* test_t_export.h has said why. */
#elif defined(__cplusplus)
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
                          tolerance_text, fatal)                                         \
    TEST_T_FORM_(test_t_check_near((first), (second), (tolerance), TEST_T_DIGITS_(first),     \
                                   TEST_T_DIGITS_(second), TEST_T_DIGITS_(tolerance),        \
                                   first_text, second_text, tolerance_text,                   \
                                   __FILE__, __LINE__, __func__),                             \
                 fatal)
#define EXPECT_NEAR(first, second, tolerance) \
    TEST_T_NEAR_FORM_(first, second, tolerance, #first, #second, #tolerance, 0)
#define ASSERT_NEAR(first, second, tolerance) \
    TEST_T_NEAR_FORM_(first, second, tolerance, #first, #second, #tolerance, 1)

#define TEST_T_ULP_FORM_(kind, first, second, first_text, second_text, fatal)                 \
    TEST_T_FORM_(test_t_check_##kind##_eq((first), (second), first_text, second_text, __FILE__,  \
                                          __LINE__, __func__),                                 \
                 fatal)
#define EXPECT_FLOAT_EQ(first, second) TEST_T_ULP_FORM_(float, first, second, #first, #second, 0)
#define ASSERT_FLOAT_EQ(first, second) \
    TEST_T_ULP_FORM_(float, first, second, #first, #second, 1)
#define EXPECT_DOUBLE_EQ(first, second) \
    TEST_T_ULP_FORM_(double, first, second, #first, #second, 0)
#define ASSERT_DOUBLE_EQ(first, second) \
    TEST_T_ULP_FORM_(double, first, second, #first, #second, 1)

#define TEST_T_MEM_FORM_(equal, first, second, size, first_text, second_text, size_text, \
                         fatal)                                                            \
    TEST_T_FORM_(test_t_check_mem(equal, (first), (second), (size), first_text, second_text,   \
                                  size_text, __FILE__, __LINE__, __func__),                   \
                 fatal)
#define EXPECT_MEM_EQ(first, second, size) \
    TEST_T_MEM_FORM_(true, first, second, size, #first, #second, #size, 0)
#define ASSERT_MEM_EQ(first, second, size) \
    TEST_T_MEM_FORM_(true, first, second, size, #first, #second, #size, 1)
#define EXPECT_MEM_NE(first, second, size) \
    TEST_T_MEM_FORM_(false, first, second, size, #first, #second, #size, 0)
#define ASSERT_MEM_NE(first, second, size) \
    TEST_T_MEM_FORM_(false, first, second, size, #first, #second, #size, 1)

/* Defined here without guards: a test's own header that defines these
 * names under #ifndef, included after this one, leaves them ours. */
#define TEST_T_NULL_FORM_(null, pointer, text, fatal) \
    TEST_T_FORM_(test_t_check_null(null, (pointer), text, __FILE__, __LINE__, __func__), fatal)
#define EXPECT_NULL(pointer) TEST_T_NULL_FORM_(true, pointer, #pointer, 0)
#define ASSERT_NULL(pointer) TEST_T_NULL_FORM_(true, pointer, #pointer, 1)
#define EXPECT_NOT_NULL(pointer) TEST_T_NULL_FORM_(false, pointer, #pointer, 0)
#define ASSERT_NOT_NULL(pointer) TEST_T_NULL_FORM_(false, pointer, #pointer, 1)

/* ---- C strings ----
 * EXPECT_STREQ(a, b), EXPECT_STRNE, EXPECT_STRCASEEQ, EXPECT_STRCASENE
 * (ASCII letters without their case) and their ASSERT_ twins: the texts
 * of two char pointers; a null pointer is a value, equal only to another.
 * A failure shows both texts quoted and the first offset where they
 * differ. */
#define TEST_T_STR_FORM_(kind, first, second, first_text, second_text, fatal)                   \
    TEST_T_FORM_(test_t_check_str(kind, (first), (second), first_text, second_text, __FILE__,  \
                                  __LINE__, __func__),                                        \
                 fatal)
#define EXPECT_STREQ(first, second) TEST_T_STR_FORM_(0, first, second, #first, #second, 0)
#define ASSERT_STREQ(first, second) TEST_T_STR_FORM_(0, first, second, #first, #second, 1)
#define EXPECT_STRNE(first, second) TEST_T_STR_FORM_(1, first, second, #first, #second, 0)
#define ASSERT_STRNE(first, second) TEST_T_STR_FORM_(1, first, second, #first, #second, 1)
#define EXPECT_STRCASEEQ(first, second) TEST_T_STR_FORM_(2, first, second, #first, #second, 0)
#define ASSERT_STRCASEEQ(first, second) TEST_T_STR_FORM_(2, first, second, #first, #second, 1)
#define EXPECT_STRCASENE(first, second) TEST_T_STR_FORM_(3, first, second, #first, #second, 0)
#define ASSERT_STRCASENE(first, second) TEST_T_STR_FORM_(3, first, second, #first, #second, 1)

/* ---- failures of one's own ----
 * TEST_T_FAIL() fails and ends the test, TEST_T_ADD_FAILURE() fails and
 * goes on, TEST_T_SUCCEED() counts a passed check; each takes an optional
 * printf-style message whose format is a string literal (in C++ also
 * `<< anything`). FAIL, ADD_FAILURE and SUCCEED are the same forms,
 * unless a macro of that name exists already. */
#define TEST_T_OWN_FORM_(kind, fatal, ...) \
    TEST_T_FORM_(test_t_check_own(kind, __FILE__, __LINE__, __func__, "\n" __VA_ARGS__), fatal)
#define TEST_T_FAIL(...) TEST_T_OWN_FORM_(2, 1, __VA_ARGS__)
#define TEST_T_ADD_FAILURE(...) TEST_T_OWN_FORM_(1, 0, __VA_ARGS__)
#define TEST_T_SUCCEED(...) TEST_T_OWN_FORM_(0, 0, __VA_ARGS__)
#ifndef FAIL
#define FAIL TEST_T_FAIL
#endif
#ifndef ADD_FAILURE
#define ADD_FAILURE TEST_T_ADD_FAILURE
#endif
#ifndef SUCCEED
#define SUCCEED TEST_T_SUCCEED
#endif

/* ---- what happened so far ----
 * TEST_T_HAS_FAILURE(): the running test has had a failed check;
 * TEST_T_HAS_FATAL_FAILURE(): it has had a fatal failure (one that went
 * on: on another thread, or caught). ASSERT_NO_FATAL_FAILURE(statement)
 * runs the statement and fails and ends the test when it had a fatal
 * failure. */
#define TEST_T_HAS_FAILURE() test_t_has_failure()
#define TEST_T_HAS_FATAL_FAILURE() test_t_has_fatal_failure()
#ifdef __cplusplus
#define ASSERT_NO_FATAL_FAILURE(statement) \
    TEST_T_NO_FATAL_FORM_(__LINE__, statement, #statement)
#define TEST_T_NO_FATAL_FORM_(n, statement, text) TEST_T_NO_FATAL_FORM_N_(n, statement, text)
#define TEST_T_NO_FATAL_FORM_N_(n, statement, text)                                          \
    switch (0)                                                                             \
    case 0:                                                                                \
    default:                                                                               \
        if (const uint64_t test_t_before_ = test_t_fatal_failures(); true) {               \
            statement;                                                                     \
            test_t::form_begin();                                                          \
            if (!test_t::form_passed(test_t_check_no_fatal(                                 \
                    test_t_fatal_failures() == test_t_before_, text, __FILE__, __LINE__,   \
                    __func__)))                                                            \
                goto test_t_no_fatal_failed_##n;                                           \
        } else                                                                             \
        test_t_no_fatal_failed_##n:                                                        \
            TEST_T_LEAVE_1_ test_t::form_end{TEST_T_HOW_1_} = test_t::message()
#else
#define ASSERT_NO_FATAL_FAILURE(statement)                                                  \
    do {                                                                                  \
        const uint64_t test_t_before_ = test_t_fatal_failures();                          \
        statement;                                                                        \
        TEST_T_FORM_(test_t_check_no_fatal(test_t_fatal_failures() == test_t_before_,     \
                                           #statement, __FILE__, __LINE__, __func__),     \
                     1);                                                                  \
    } while (0)
#endif

/* ---- death forms: the statement runs in a child process of the test ---- */
#ifdef __cplusplus
#define TEST_T_DEATH_FORM_(kind, expected, statement, text, fatal)                             \
    switch (0)                                                                                 \
    case 0:                                                                                    \
    default:                                                                                   \
        if (const int test_t_death_pid_ = test_t_death_fork(); test_t_death_pid_ == 0) {      \
            statement;                                                                         \
            test_t_death_child_end();                                                          \
        } else                                                                                 \
            TEST_T_FORM_TAIL_(test_t_death_check(test_t_death_pid_, kind, expected, text,      \
                                                 __FILE__, __LINE__, __func__),                \
                              fatal)
#else
#define TEST_T_DEATH_FORM_(kind, expected, statement, text, fatal)                       \
    do {                                                                               \
        const int test_t_death_pid_ = test_t_death_fork();                             \
        if (test_t_death_pid_ == 0) {                                                  \
            statement;                                                                 \
            test_t_death_child_end();                                                  \
        }                                                                              \
        TEST_T_FORM_(test_t_death_check(test_t_death_pid_, kind, expected, text, __FILE__, \
                                        __LINE__, __func__),                           \
                     fatal);                                                           \
    } while (0)
#endif
#define EXPECT_EXIT(statement, status) TEST_T_DEATH_FORM_(0, status, statement, #statement, 0)
#define ASSERT_EXIT(statement, status) TEST_T_DEATH_FORM_(0, status, statement, #statement, 1)
#define EXPECT_SIGNAL(statement, signal) TEST_T_DEATH_FORM_(1, signal, statement, #statement, 0)
#define ASSERT_SIGNAL(statement, signal) \
    TEST_T_DEATH_FORM_(1, signal, statement, #statement, 1)
#define EXPECT_DEATH(statement) TEST_T_DEATH_FORM_(2, 0, statement, #statement, 0)
#define ASSERT_DEATH(statement) TEST_T_DEATH_FORM_(2, 0, statement, #statement, 1)

#ifdef __cplusplus
/* ---- exception forms (C++) ----
 * EXPECT_THROW(statement, type), EXPECT_NO_THROW(statement),
 * EXPECT_ANY_THROW(statement), and their ASSERT_ twins. The check is made
 * inside the handler, where what was thrown can still be named; the stop
 * of a fatal failure inside the statement passes on to the runner. A
 * failed check jumps to the form's tail, which takes the message. */
#define TEST_T_THROW_FORM_(statement, statement_text, expectation, expected_catch, thrown_passes, \
                           nothing_passes, fatal)                                            \
    TEST_T_THROW_FORM_N_(__LINE__, statement, statement_text, expectation, expected_catch,   \
                         thrown_passes, nothing_passes, fatal)
#define TEST_T_THROW_FORM_N_(n, ...) TEST_T_THROW_FORM_NN_(n, __VA_ARGS__)
#define TEST_T_THROW_FORM_NN_(n, statement, statement_text, expectation, expected_catch,      \
                              thrown_passes, nothing_passes, fatal)                           \
    switch (0)                                                                              \
    case 0:                                                                                 \
    default:                                                                                \
        if (bool test_t_thrown_ = false, test_t_passed_ = false; true) {                    \
            test_t::form_begin();                                                           \
            try {                                                                           \
                statement;                                                                  \
            }                                                                               \
            expected_catch catch (...) {                                                    \
                test_t_pass_stop_on();                                                      \
                test_t_thrown_ = true;                                                      \
                test_t_passed_ = test_t_check_throw(true, thrown_passes, statement_text,    \
                                                    expectation, __FILE__, __LINE__, __func__); \
            }                                                                               \
            if (!test_t_thrown_)                                                            \
                test_t_passed_ = test_t_check_throw(false, nothing_passes, statement_text,  \
                                                    expectation, __FILE__, __LINE__, __func__); \
            if (!test_t::form_passed(test_t_passed_)) goto test_t_throw_failed_##n;          \
        } else                                                                              \
        test_t_throw_failed_##n:                                                            \
            TEST_T_LEAVE_##fatal##_ test_t::form_end{TEST_T_HOW_##fatal##_} = test_t::message()
#define TEST_T_CATCH_(type, statement_text, expectation)                                    \
    catch (type const &) {                                                                  \
        test_t_thrown_ = true;                                                              \
        test_t_passed_ = test_t_check_throw(true, true, statement_text, expectation,        \
                                            __FILE__, __LINE__, __func__);                  \
    }
#define TEST_T_THROW_(statement, type, fatal)                                                 \
    TEST_T_THROW_FORM_(statement, #statement, "throws (" #type ")",                          \
                       TEST_T_CATCH_(type, #statement, "throws (" #type ")"), false, false,  \
                       fatal)
#define EXPECT_THROW(statement, type) TEST_T_THROW_(statement, type, 0)
#define ASSERT_THROW(statement, type) TEST_T_THROW_(statement, type, 1)
#define EXPECT_NO_THROW(statement) \
    TEST_T_THROW_FORM_(statement, #statement, "throws nothing", , false, true, 0)
#define ASSERT_NO_THROW(statement) \
    TEST_T_THROW_FORM_(statement, #statement, "throws nothing", , false, true, 1)
#define EXPECT_ANY_THROW(statement) \
    TEST_T_THROW_FORM_(statement, #statement, "throws", , true, false, 0)
#define ASSERT_ANY_THROW(statement) \
    TEST_T_THROW_FORM_(statement, #statement, "throws", , true, false, 1)
#endif

#if defined(__cplusplus) && !defined(TEST_T_STANDARD_TOO_OLD_)
/* ---- natural checks (C++) ----
 * TEST_T_CHECK(expression), TEST_T_CHECK_FALSE(expression) and the fatal
 * TEST_T_REQUIRE, TEST_T_REQUIRE_FALSE: a comparison at the top of the
 * expression shows both values (CHECK(v.size() == 3) prints "2 == 3"),
 * another expression its value. With TEST_T_SHORT_NAMES defined before
 * this header, CHECK, CHECK_FALSE, REQUIRE and REQUIRE_FALSE are the same,
 * unless a macro of that name exists already. */
#include "natural.hpp"
#define TEST_T_NATURAL_(expected, fatal, ...)                                                 \
    TEST_T_FORM_(test_t::natural_check(expected, test_t::decompose()->*__VA_ARGS__, #__VA_ARGS__, \
                                       __FILE__, __LINE__, __func__),                         \
                 fatal)
#define TEST_T_CHECK(...) TEST_T_NATURAL_(true, 0, __VA_ARGS__)
#define TEST_T_CHECK_FALSE(...) TEST_T_NATURAL_(false, 0, __VA_ARGS__)
#define TEST_T_REQUIRE(...) TEST_T_NATURAL_(true, 1, __VA_ARGS__)
#define TEST_T_REQUIRE_FALSE(...) TEST_T_NATURAL_(false, 1, __VA_ARGS__)
#ifdef TEST_T_SHORT_NAMES
#ifndef CHECK
#define CHECK TEST_T_CHECK
#endif
#ifndef CHECK_FALSE
#define CHECK_FALSE TEST_T_CHECK_FALSE
#endif
#ifndef REQUIRE
#define REQUIRE TEST_T_REQUIRE
#endif
#ifndef REQUIRE_FALSE
#define REQUIRE_FALSE TEST_T_REQUIRE_FALSE
#endif
#endif
#endif

/* ---- subcases (C++) ----
 * TEST_T_SUBCASE("name") { ... } inside a test body, nested as deep as
 * wished: the body runs once per leaf path, entering one leaf each run and
 * the code outside the blocks each time; a failure names the path. SUBCASE
 * is the same with TEST_T_SHORT_NAMES, unless a macro of that name exists. */
#if defined(__cplusplus) && !defined(TEST_T_STANDARD_TOO_OLD_)
#define TEST_T_SUBCASE(name) if (const test_t::subcase test_t_subcase_{name}; test_t_subcase_)
#if defined(TEST_T_SHORT_NAMES) && !defined(SUBCASE)
#define SUBCASE TEST_T_SUBCASE
#endif
#endif

/* ---- typed tests (C++) ----
 * TEST_TYPED(name, T, int, long, std::string) { body } declares one test
 * per type, `T` bound to it in the body, named name<int>, name<long>,
 * name<std.string>: in a name, "::" is written ".", "*" "_ptr", "&"
 * "_ref", and a space "_" (none beside punctuation), so that a filter can
 * select it. A type whose spelling holds a comma needs an alias. */
#if defined(__cplusplus) && !defined(TEST_T_STANDARD_TOO_OLD_)
#define TEST_TYPED(name, T, ...) TEST_T_TYPED_(name, T, __COUNTER__, __VA_ARGS__)
#define TEST_T_TYPED_(name, T, n, ...) TEST_T_TYPED_N_(name, T, n, __VA_ARGS__)
#define TEST_T_TYPED_N_(name, T, n, ...)                                                      \
    namespace {                                                                             \
    struct test_t_typed_##name##_##n {                                                      \
        template <class T>                                                                  \
        static void TEST_##name##____##n();                                                 \
        template <class... Types>                                                           \
        static void append() {                                                              \
            size_t index = 0;                                                               \
            (test_t_append_typed(&TEST_##name##____##n<Types>, #name, #__VA_ARGS__, index++), \
             ...);                                                                          \
        }                                                                                   \
    };                                                                                      \
    }                                                                                       \
    static void append_test_##name##_##n(void) __attribute__((constructor));                \
    static void append_test_##name##_##n(void) {                                            \
        test_t_typed_##name##_##n::append<__VA_ARGS__>();                                   \
        test_t_note_place(__FILE__, __LINE__);                                              \
    }                                                                                       \
    template <class T>                                                                      \
    void test_t_typed_##name##_##n::TEST_##name##____##n()
#endif

/* ---- context and skipped tests ----
 * CONTEXT(format, ...): printf-style text shown with every later failure
 * of the running test, until the next CONTEXT or the test's end.
 * SKIP_TEST("reason"): ends the test, from the body or a function it calls; the test is skipped, neither passed
 * nor failed. */
#define CONTEXT(...) test_t_context(__VA_ARGS__)
#if defined(__cplusplus) && !(defined(__cpp_exceptions) || defined(__EXCEPTIONS))
#define SKIP_TEST(reason)                                          \
    do {                                                           \
        test_t_skip_test(reason, __FILE__, __LINE__, __func__);    \
        return;                                                    \
    } while (0)
#else
#define SKIP_TEST(reason)                                          \
    do {                                                           \
        test_t_skip_test(reason, __FILE__, __LINE__, __func__);    \
        test_t_stop(false, TEST_T_STOP_HOW_);                      \
    } while (0)
#endif

/* ---- skip and free text ---- */
#define SKIP(message)                                                                \
    test_t_skip("===== SKIP" message "\n", "\033[0;32m===== SKIP" message "\n\033[0m", \
                __FILE__, __LINE__, __func__)
#define PRINT_REPORT(...) test_t_print_report(__VA_ARGS__)

/* Define TEST_T_MAIN before including this header in one test file to get
 * a main that hands the command line to the framework, with the exit
 * status of -e. */
#ifdef TEST_T_MAIN
int main(int argc, char **argv) { return test_t_main(argc, argv); }
#endif

#endif
