// The console reporter: every line of the documented report, written by
// one writer that applies the colour rule and the time unit, and hands the
// line to the sink (report/sink.h), which decides where it goes. A line's coloured form is derived from its plain text and its
// colour: the colour wraps the leading rule ("=====", "----------") and
// the upper-case word after it, or the whole line, or only starts it.
#ifndef TEST_T_REPORT_CONSOLE_H
#define TEST_T_REPORT_CONSOLE_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>

#include "report/events.h"
#include "report/sink.h"

namespace test_t {

enum class Colour : unsigned char { none, pass, fail, reset };
enum class Paint : unsigned char { lead, whole, start };

// Writes one line, given as plain text, in one write through the sink.
void write_line(const char *plain, size_t size, Colour colour, Paint paint);
void write_linef(Colour colour, Paint paint, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// The text that vprintf would print.
std::string format_text(const char *format, va_list args);
// Hands the text that vprintf would print to use(data, size): formatted on
// the stack when it is short, the usual case of a report line.
template <typename Use>
void use_formatted(const char *format, va_list args, Use use) {
    char small[512];
    va_list copy;
    va_copy(copy, args);
    const int size = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (size >= 0 && static_cast<size_t>(size) < sizeof small) {
        use(small, static_cast<size_t>(size));
    } else if (size > 0) {
        const std::string text = format_text(format, args);
        use(text.data(), text.size());
    }
}

struct Duration {
    char text[64];           // the value and its unit: "0.031000 ms", "12 ns"
    const char *total_tail;  // " " after seconds totals in parallel summaries, "" otherwise
};
// The time from start to end, in the unit that timeunit selects.
Duration duration_since(const struct timespec &start, const struct timespec &end);
struct timespec now();

struct Console final : Listener {
    constexpr Console() = default;
    void run_started(const RunStarted &e) override;
    void round_started(const RoundStarted &e) override;
    void thread_started(const ThreadStarted &e) override;
    void test_started(const TestStarted &e) override;
    void check_passed(const char *func) override;
    bool hears_passes() const override;
    void check_failed(const CheckFailed &e) override;
    void skipped(const Skipped &e) override;
    void test_skipped(const TestSkipped &e) override;
    void text(const char *text, size_t size) override;
    void exception(const ExceptionEscaped &e) override;
    void printed(const char *text, size_t size) override;
    void test_aborted(const TestAborted &e) override;
    void test_ended(const TestEnded &e) override;
    void failed_listed(const test_t_failed_node *first) override;
    void thread_ended(const ThreadEnded &e) override;
    void run_ended(const RunEnded &e) override;
};
extern Console console;

}  // namespace test_t

#endif
