// What the assertion forms print: pass lines, failure messages, skips and
// free text. The forms themselves only capture the operands, their texts
// and the place, and call these.
#include <cstdarg>
#include <cstdlib>
#include <string>

#include "internal.h"
#include "junit.h"

namespace test_t {
namespace {

// Turns the outcome of one check into output. A check form works out whether it passed, builds a
// message when it did not, and hands both to report_check, which passes the result through the
// counting calls before it prints the pass line, or the failure message and then the failed line.
// Failure messages also go to the JUnit report. The macros at the end stamp out a function for
// each operator and type around compare_form, and the text forms reach it through the TYPE_STRING
// functions.
void pass_line(const char *func) {
    report_line("---------- 1 test passed from %s \n\n",
                TEST_T_PASS "----------" TEST_T_RESET " 1 test passed from %s \n\n", func);
}

void failed_line(const char *func) {
    report_line("---------- 1 test failed from %s \n",
                TEST_T_FAIL "----------" TEST_T_RESET " 1 test failed from %s \n", func);
}

std::string text_of(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = format_text(format, args);
    va_end(args);
    return text;
}

// A failure message has no coloured form; the JUnit report keeps it too.
void print_failure(const std::string &message) {
    report_text(message.c_str(), message.c_str());
    junit::add_failure(message);
}

// The text is copied before it is freed, so to_text must return memory that free accepts. For char
// * values the overload below, which is not a template, wins the overload choice and keeps this
// free away from the caller's own string.
template <typename V>
std::string value_text(V value, char *(*to_text)(V)) {
    char *text = to_text(value);
    std::string result = text;
    free(text);
    return result;
}

// The text of a TYPE_STRING value is the value itself, never released.
std::string value_text(char *value, char *(*)(char *)) { return value ? value : "(null)"; }

template <typename V>
bool compare_form(bool passed, V first, V second, char *(*to_text)(V), const char *op_text,
                  const char *first_text, const char *second_text, const char *file, int line,
                  const char *func) {
    // A pass returns before the operands are turned into text, so to_text runs, and its memory is
    // needed, only for a failure.
    if (passed) return report_check(true, func, std::string());
    const std::string first_value = value_text(first, to_text);
    const std::string second_value = value_text(second, to_text);
    return report_check(
        false, func,
        text_of("%s:%d:%s(): Failure\nExpected: (%s) %s (%s) :\n Value of %s: %s \n Value of %s: %s\n\n",
                file, line, func, first_text, op_text, second_text, first_text,
                first_value.c_str(), second_text, second_value.c_str()));
}

}  // namespace
}  // namespace test_t

void test_t_print_report(const char *format, ...) {
    va_list args;
    va_start(args, format);
    test_t::report_vline(format, format, args);  // free text has no coloured form
    va_end(args);
}

// A skip does not go through report_check, so this prints no pass or failed line and makes no
// counting call.
void test_t_skip(const char *plain_banner, const char *coloured_banner, const char *file, int line,
                 const char *func) {
    test_t::report_text(plain_banner, coloured_banner);
    test_t::junit::mark_skipped();
    test_t::report_line("%s:%d:%s(): %s\n\n", "%s:%d:%s(): %s\n\n", file, line, func, " Skiped");
}

bool test_t::report_check(bool passed, const char *func, const std::string &failure_message) {
    // The counting call's answer replaces the incoming value, so the lines printed below and the
    // value returned to the form follow that answer, not the bare comparison. In a parallel run
    // the call also gets the function's name.
    passed = is_parallel_nb ? expected_true_f_name(passed, func) : expected_true_f(passed);
    if (passed) {
        pass_line(func);
        return true;
    }
    print_failure(failure_message);
    failed_line(func);
    return false;
}

bool test_t_check_true(bool expected, bool flag, const char *text, const char *file, int line,
                       const char *func) {
    if (flag == expected) return test_t::report_check(true, func, std::string());
    // The flag differs from the expected value here, so its text is simply the opposite one: with
    // expected true, the message says "Actual: false" and "Expected: true".
    const char *actual = expected ? "false" : "true";
    const char *wanted = expected ? "true" : "false";
    return test_t::report_check(
        false, func,
        test_t::text_of("%s:%d:%s(): Failure\nValue of: %s\nActual: %s\nExpected: %s\n\n", file,
                        line, func, text, actual, wanted));
}

// The comparison gives a number that is set against 0 with the form's own operator: for <, a
// comparison result of -1 passes because -1 < 0, while 0 or 1 fails. One comparison function per
// type thus serves every operator.
#define TEST_T_DEFINE_FORM_BODY(OP, text, op, T, type)                                            \
    bool test_t_check_##OP##_TYPE_##T(type first, type second, const char *first_text,            \
                                      const char *second_text, const char *file, int line,        \
                                      const char *func) {                                         \
        const bool passed = COMPARE_N_TYPE_##T(&first, &second) op 0;                             \
        return test_t::compare_form<type>(passed, first, second, TYPE_##T##_TO_STR, text,         \
                                          first_text, second_text, file, line, func);             \
    }
// The casts only fit the parameters of the TYPE_STRING form; value_text copies from the pointer
// and does not write to it.
#define TEST_T_DEFINE_TEXT_FORM_BODY(OP, text, op, ...)                                        \
    bool test_t_check_text_##OP(const char *first, const char *second, const char *first_text, \
                                const char *second_text, const char *file, int line,         \
                                const char *func) {                                          \
        return test_t_check_##OP##_TYPE_STRING(const_cast<char *>(first),                    \
                                               const_cast<char *>(second), first_text,       \
                                               second_text, file, line, func);               \
    }
// These bodies call functions that the last expansion in the file defines, so their declarations
// must already be in place here. The ~ only fills the macro's unused variable argument.
TEST_T_FOR_EACH_OP(TEST_T_DEFINE_TEXT_FORM_BODY, ~)

#define TEST_T_DEFINE_FORM_BODIES_OF_TYPE(T, type) \
    TEST_T_FOR_EACH_OP(TEST_T_DEFINE_FORM_BODY, T, type)
TEST_T_FOR_EACH_TYPE(TEST_T_DEFINE_FORM_BODIES_OF_TYPE)
