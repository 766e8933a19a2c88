// What the assertion forms report: pass lines, failure messages, skips and
// free text. The forms only capture the operands, their texts and the
// place, and call these.
#include "check/forms.h"

#include <cstdarg>
#include <cstdlib>
#include <string>

#include "check/context.h"
#include "check/counting.h"
#include "check/decide.h"
#include "core/run_table.h"
#include "core/shared_record.h"
#include "report/console.h"
#include "report/events.h"

__thread int test_t_form_depth __attribute__((tls_model("initial-exec"))) = 0;

namespace test_t {

void keep_failure(const std::string &message) {
    Entry *entry = checked_entry();
    if (!keep_failures || entry == nullptr) return;
    const RecordTurn turn(entry);
    entry->failures.push_back(message);
}

namespace {

// The C++ forms' scopes (message.hpp): their depth on the thread, and the
// failure held back for the innermost one. A form's operands run before
// its check, so an inner form has reported its own failure before the
// outer one's check can fail: one failure is held at a time.
thread_local int held_at = 0;
thread_local const char *held_func = nullptr;
thread_local std::string *held = nullptr;
thread_local const char *last_func = "";

void report_failure(const char *func, const std::string &failure_message) {
    last_func = func;
    std::string attached;
    const std::string &message = attach_context(failure_message, attached);
    // The record keeps the message with its report line, in turn with any
    // thread the body started.
    const RecordTurn turn;
    keep_failure(message);
    emit_check_failed(CheckFailed{func, message});
}

// Reports the held failure, `text` (the form's message) after its lines.
void release_held(const char *text, size_t length) {
    held_at = 0;
    if (length != 0) {
        const size_t end = held->size() >= 2 && held->compare(held->size() - 2, 2, "\n\n") == 0
                               ? held->size() - 1
                               : held->size();
        std::string line(text, length);
        if (line.back() != '\n') line += '\n';
        held->insert(end, line);
    }
    report_failure(held_func, *held);
}

}  // namespace

const char *last_failed_func() { return last_func; }

namespace {

// The forms' message streams still open on the thread (nested messages
// make more than one); beyond the table's size one is not kept.
struct OpenMessage {
    void *stream;
    void (*release)(void *);
};
constexpr int open_messages_size = 8;
thread_local OpenMessage open_messages[open_messages_size];
thread_local int open_count = 0;

}  // namespace

void settle_forms() {
    while (open_count > 0) {
        const OpenMessage &open = open_messages[--open_count];
        open.release(open.stream);
    }
    if (held_at != 0) release_held(nullptr, 0);
    test_t_form_depth = 0;
    // The held text is kept only while a test runs, so that a worker
    // thread leaves nothing behind.
    delete held;
    held = nullptr;
}

bool report_counted(bool passed, const char *func, const std::string &failure_message) {
    if (passed) {
        emit_check_passed(func);
        return true;
    }
    if (test_t_form_depth > 0 && held_at == 0) {
        if (held == nullptr) held = new std::string;
        *held = failure_message;
        held_func = func;
        held_at = test_t_form_depth;
        return false;
    }
    report_failure(func, failure_message);
    return false;
}

bool report_check(bool passed, const char *file, int line, const char *func,
                  const std::string &failure_message) {
    return report_counted(count_check(passed, file, line), func, failure_message);
}

bool report_check(bool passed, const char *func, const std::string &failure_message) {
    return report_check(passed, nullptr, 0, func, failure_message);
}

std::string text_of(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = format_text(format, args);
    va_end(args);
    return text;
}

namespace {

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
    passed = count_check(passed, file, line);
    if (passed) return report_counted(true, func, std::string());
    const std::string first_value = value_text(first, to_text);
    const std::string second_value = value_text(second, to_text);
    return report_counted(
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
    test_t::use_formatted(format, args, test_t::emit_text);
    va_end(args);
}

// The coloured banner is derived from the plain one.
void test_t_skip(const char *plain_banner, const char *, const char *file, int line,
                 const char *func) {
    test_t::Entry *entry = test_t::checked_entry();
    const test_t::RecordTurn turn(entry);
    if (entry != nullptr) entry->skipped = true;
    test_t::emit_skipped(test_t::Skipped{plain_banner, file, line, func, entry});
}

bool test_t_check_true(bool expected, bool flag, const char *text, const char *file, int line,
                       const char *func) {
    const bool passed = test_t::count_check(flag == expected, file, line);
    if (passed) return test_t::report_counted(true, func, std::string());
    const char *actual = expected ? "false" : "true";
    const char *wanted = expected ? "true" : "false";
    return test_t::report_counted(
        false, func,
        test_t::text_of("%s:%d:%s(): Failure\nValue of: %s\nActual: %s\nExpected: %s\n\n", file,
                        line, func, text, actual, wanted));
}

#define TEST_T_DEFINE_FORM_BODY(OP, text, op, T, type)                                          \
    bool test_t_check_##OP##_TYPE_##T(type first, type second, const char *first_text,          \
                                      const char *second_text, const char *file, int line,      \
                                      const char *func) {                                       \
        return test_t::compare_form<type>(                                                      \
            test_t::holds_##OP(COMPARE_N_TYPE_##T(&first, &second)), first, second,             \
            TYPE_##T##_TO_STR, text, first_text, second_text, file, line, func);                \
    }
#define TEST_T_DEFINE_TEXT_FORM_BODY(OP, text, op, ...)                                        \
    bool test_t_check_text_##OP(const char *first, const char *second, const char *first_text, \
                                const char *second_text, const char *file, int line,         \
                                const char *func) {                                          \
        return test_t_check_##OP##_TYPE_STRING(const_cast<char *>(first),                    \
                                               const_cast<char *>(second), first_text,       \
                                               second_text, file, line, func);               \
    }
TEST_T_FOR_EACH_OP(TEST_T_DEFINE_TEXT_FORM_BODY, ~)

#define TEST_T_DEFINE_FORM_BODIES_OF_TYPE(T, type) \
    TEST_T_FOR_EACH_OP(TEST_T_DEFINE_FORM_BODY, T, type)
TEST_T_FOR_EACH_TYPE(TEST_T_DEFINE_FORM_BODIES_OF_TYPE)

void test_t_form_begin(void) { ++test_t_form_depth; }

bool test_t_form_passed(bool passed) {
    if (passed && test_t_form_depth > 0) --test_t_form_depth;
    return passed;
}

void test_t_form_failed(const char *message, size_t length, int how) {
    using namespace test_t;
    if (held_at == test_t_form_depth && test_t_form_depth > 0) release_held(message, length);
    if (test_t_form_depth > 0) --test_t_form_depth;
    // A thread that runs no test has no runner to release the held text.
    if (test_t_form_depth == 0) {
        delete held;
        held = nullptr;
    }
    if (how >= 0) test_t_stop(true, how);
}

void test_t_message_opened(void *stream, void (*release)(void *)) {
    using namespace test_t;
    if (open_count < open_messages_size) open_messages[open_count++] = OpenMessage{stream, release};
}

void test_t_message_closed(void *stream) {
    using namespace test_t;
    for (int i = open_count - 1; i >= 0; --i) {
        if (open_messages[i].stream != stream) continue;
        open_messages[i] = open_messages[--open_count];
        return;
    }
}
