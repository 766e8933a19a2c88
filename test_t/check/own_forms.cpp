// The forms added beside the comparisons: failures of one's own (FAIL,
// ADD_FAILURE, SUCCEED), ASSERT_NO_FATAL_FAILURE, the C string forms, the
// C++ comparisons of any values and the natural checks. Each counts its
// check once and reports it through report_check.
#include <cstdarg>
#include <cstring>
#include <string>
#include <string_view>

#include "check/forms.h"
#include "check/value_forms.h"
#include "report/console.h"
#include "test_t_api.h"
#include "values.hpp"

namespace test_t {
namespace {

std::string place(const char *file, int line, const char *func) {
    return text_of("%s:%d:%s(): Failure\n", file, line, func);
}

struct StrForm {
    const char *op_text;
    bool equal;        // the form wants the texts equal
    bool ignore_case;  // ASCII letters compare without their case
};
// `kind` is the index: bit 0 asks for different texts, bit 1 ignores case, so kind 3 is "!="
// without case. Reordering the rows changes what each kind checks.
constexpr StrForm str_forms[] = {
    {"==", true, false}, {"!=", false, false}, {"==", true, true}, {"!=", false, true}};

bool same_byte(char a, char b, bool ignore_case) {
    if (!ignore_case) return a == b;
    // Tests the letter range itself, so the locale plays no part and bytes outside A to Z compare
    // as they are.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}

// A null pointer prints as a bare NULL and never reaches `quoted`.
std::string text_value(const char *text) { return text == nullptr ? "NULL" : quoted(text); }

}  // namespace
}  // namespace test_t

// Kind 0 counts a pass and leaves the format unread; every other kind counts a failure, with the
// formatted text, if there is any, below the place.
bool test_t_check_own(int kind, const char *file, int line, const char *func, const char *format,
                      ...) {
    if (kind == 0) return test_t::report_check(true, file, line, func, std::string());
    // The format starts with a newline that only keeps it from being empty.
    if (format != nullptr && format[0] == '\n') ++format;
    std::string text;
    if (format != nullptr && format[0] != '\0') {
        va_list args;
        va_start(args, format);
        text = test_t::format_text(format, args);
        va_end(args);
    }
    std::string message = test_t::place(file, line, func) + "Failed\n";
    // A text that already ends in a newline gets no second one; the newline appended next makes
    // the blank line before which attach_context inserts its own lines.
    if (!text.empty()) message += text + (text.back() == '\n' ? "" : "\n");
    message += '\n';
    return test_t::report_check(false, file, line, func, message);
}

// The caller has already decided `had_none`; the outcome is counted here as one check of its own.
bool test_t_check_no_fatal(bool had_none, const char *statement, const char *file, int line,
                           const char *func) {
    if (had_none) return test_t::report_check(true, file, line, func, std::string());
    return test_t::report_check(
        false, file, line, func,
        test_t::place(file, line, func) + "Statement: " + statement +
            "\nExpected: no fatal failure\nActual: it had a fatal failure\n\n");
}

bool test_t_check_str(int kind, const char *first, const char *second, const char *first_text,
                      const char *second_text, const char *file, int line, const char *func) {
    using namespace test_t;
    // The mask keeps the index inside the four rows.
    const StrForm &form = str_forms[kind & 3];
    // Ends at the first difference or at the terminator of `first`. A shorter `second` stops the
    // loop too, since its terminator matches no character of `first`, so neither text is read past
    // its end. "abc" and "abd" give 2.
    size_t at = 0;
    bool same;
    if (first == nullptr || second == nullptr) {
        // With a null on either side the pointers are compared: two nulls are the same, a null and
        // "" are not.
        same = first == second;
    } else {
        while (first[at] != '\0' && same_byte(first[at], second[at], form.ignore_case)) ++at;
        // The loop also stops where `first` runs out, so this byte decides: "ab" against "abc"
        // compares the terminator with 'c' and differs.
        same = same_byte(first[at], second[at], form.ignore_case);
    }
    if (same == form.equal) return report_check(true, file, line, func, std::string());
    std::string expected = std::string("(") + first_text + ") " + form.op_text + " (" +
                           second_text + ")" + (form.ignore_case ? " ignoring case" : "");
    const std::string first_line = value_line(first_text, text_value(first));
    const std::string second_line = value_line(second_text, text_value(second));
    // An offset is worth printing only when two non-null texts differ; a "!=" form that failed on
    // matching texts has none.
    if (same || first == nullptr || second == nullptr)
        return report_check(false, file, line, func,
                            failure(file, line, func, expected, {first_line, second_line}));
    return report_check(false, file, line, func,
                        failure(file, line, func, expected,
                                {first_line, second_line,
                                 text_of("First difference at offset %zu", at)}));
}

bool test_t_check_values(bool passed, const char *op_text, const char *first_text,
                         const char *second_text, const char *first_value,
                         const char *second_value, const char *file, int line, const char *func) {
    if (passed) return test_t::report_check(true, file, line, func, std::string());
    // Null value texts are passed on as empty ones.
    return test_t::two_values_form(false, first_value != nullptr ? first_value : "",
                                   second_value != nullptr ? second_value : "", op_text,
                                   first_text, second_text, file, line, func);
}

// `passed` already takes `expected` into account, which only picks the word printed. A null
// `value` becomes an empty text, since a null pointer can't be appended to a std::string.
bool test_t_check_expression(bool passed, bool expected, const char *text, const char *value,
                             const char *file, int line, const char *func) {
    if (passed) return test_t::report_check(true, file, line, func, std::string());
    return test_t::report_check(false, file, line, func,
                                test_t::place(file, line, func) + "Value of: " + text +
                                    "\nActual: " + (value != nullptr ? value : "") +
                                    "\nExpected: " + (expected ? "true" : "false") + "\n\n");
}
