#include "report/console.h"

#include <cstring>

#include "report/slot_log.h"
#include "run/parallel/state.h"
#include "survive/survive.h"

namespace test_t {

Console console;

namespace {

#define TEST_T_GREEN "\033[0;32m"
#define TEST_T_RED "\033[0;31m"
#define TEST_T_RESET "\033[0m"

thread_local std::string *capture_sink = nullptr;
thread_local std::string line_buffer;

const char *escape_of(Colour colour) {
    switch (colour) {
        case Colour::pass: return TEST_T_GREEN;
        case Colour::fail: return TEST_T_RED;
        case Colour::reset: return TEST_T_RESET;
        case Colour::none: break;
    }
    return "";
}

// The leading rule of '=' or '-', with the upper-case word that follows it.
size_t lead_length(const char *s, size_t n) {
    size_t i = 0;
    while (i < n && (s[i] == '=' || s[i] == '-')) ++i;
    if (i < n && s[i] == ' ') {
        size_t j = i + 1;
        while (j < n && s[j] >= 'A' && s[j] <= 'Z') ++j;
        if (j > i + 1 && (j == n || s[j] == ' ' || s[j] == '\n')) i = j;
    }
    return i;
}

void put(const std::string &bytes) { fwrite(bytes.data(), 1, bytes.size(), report_stream()); }

// The lines written once or more per test are put together by hand, which
// costs a fraction of a formatted print.
thread_local std::string plain_buffer;

std::string &start_line(const char *text) {
    plain_buffer.assign(text);
    return plain_buffer;
}

std::string &operator<<(std::string &line, const char *text) { return line.append(text); }

std::string &operator<<(std::string &line, uint64_t value) {
    char digits[20];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) line += digits[--n];
    return line;
}

std::string &operator<<(std::string &line, int64_t value) {
    if (value < 0) {
        line += '-';
        return line << (0 - static_cast<uint64_t>(value));
    }
    return line << static_cast<uint64_t>(value);
}

void write(const std::string &line, Colour colour) {
    write_line(line.data(), line.size(), colour, Paint::lead);
}

void print_failed_list(const failed_node *first) {
    const int64_t slot =
        parallel_run_active.load(std::memory_order_acquire) ? calling_slot() : -1;
    const bool on_worker = slot >= 0 && slot < parallel_nb;
    for (const failed_node *node = first; node != nullptr; node = node->next) {
        if (on_worker)
            write_linef(Colour::fail, Paint::lead, "===== FAIL %s, on thread[%ld]\n", node->label,
                        static_cast<long>(slot));
        else
            write_linef(Colour::fail, Paint::lead, "===== FAIL %s\n", node->label);
    }
    write_linef(Colour::reset, Paint::lead, "==========%s\n", "");
}

}  // namespace

FILE *report_stream() {
    if (!parallel_run_active.load(std::memory_order_acquire)) return stdout;
    // An isolated test's child hands its lines to the parent.
    if (survive::in_child) return stdout;
    if (!ordered) {
        FILE *own = worker_output();
        return own != nullptr ? own : stdout;
    }
    const int64_t slot = calling_slot();
    // A thread that owns no slot has no log: its lines go to standard output.
    if (slot < 0 || slot > parallel_nb || f_ou_th == nullptr || f_ou_th[slot] == nullptr)
        return stdout;
    return f_ou_th[slot];
}

void capture_lines(std::string *sink) { capture_sink = sink; }

std::string *captured_lines() { return capture_sink; }

void write_line(const char *plain, size_t size, Colour colour, Paint paint) {
    if (capture_sink != nullptr) capture_sink->append(plain, size);
    if (unicolour || colour == Colour::none) {
        fwrite(plain, 1, size, report_stream());
        return;
    }
    // One write per line, so that threads sharing a stream never split it.
    std::string &line = line_buffer;
    line.clear();
    line += escape_of(colour);
    switch (paint) {
        case Paint::lead: {
            const size_t lead = lead_length(plain, size);
            line.append(plain, lead);
            line += TEST_T_RESET;
            line.append(plain + lead, size - lead);
            break;
        }
        case Paint::whole:
            line.append(plain, size);
            line += TEST_T_RESET;
            break;
        case Paint::start:
            line.append(plain, size);
            break;
    }
    put(line);
}

void write_linef(Colour colour, Paint paint, const char *format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int size = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (size >= 0 && static_cast<size_t>(size) < sizeof small) {
        write_line(small, static_cast<size_t>(size), colour, paint);
    } else if (size > 0) {
        const std::string text = format_text(format, args);
        write_line(text.data(), text.size(), colour, paint);
    }
    va_end(args);
}

std::string format_text(const char *format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int size = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0) vsnprintf(&text[0], text.size() + 1, format, args);
    return text;
}

struct timespec now() {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

Duration duration_since(const struct timespec &start, const struct timespec &end) {
    Duration d{};
    d.total_tail = "";
    const char unit = timeunit != nullptr ? timeunit[0] : 'm';
    if (unit == 's') {
        snprintf(d.text, sizeof d.text, "%lf s", diff_timespec_seconds(end, start));
        d.total_tail = " ";
    } else if (unit == 'n') {
        snprintf(d.text, sizeof d.text, "%ld ns", diff_timespec_nanoseconds(end, start));
    } else {
        snprintf(d.text, sizeof d.text, "%lf ms", diff_timespec_milliseconds(end, start));
    }
    return d;
}

// ---- the report's lines ----

void Console::run_started(const RunStarted &e) {
    if (e.threads == 0)
        write_linef(Colour::pass, Paint::lead, "========== Running %lu tests.\n",
                    static_cast<unsigned long>(e.tests));
    else
        write_linef(Colour::pass, Paint::lead, "========== Running tests on %ld threads\n",
                    static_cast<long>(e.threads));
}

void Console::thread_started(const ThreadStarted &e) {
    write_linef(Colour::pass, Paint::lead,
                "========== Running tests on thread[%ld] ========== ==threadID== %ld \n",
                static_cast<long>(e.slot), e.thread_id);
}

void Console::test_started(const TestStarted &e) {
    std::string &line = start_line("====== RUN ") << e.label;
    if (e.slot >= 0) line << " on thread[" << e.slot << "]";
    write(line << "\n", Colour::pass);
    // Everything printed so far survives a body that crashes.
    if (worker_output() != nullptr)
        publish_worker_output();
    else
        fflush(report_stream());
}

void Console::check_passed(const char *func) {
    static const char head[] = "---------- 1 test passed from ";
    static const char tail[] = " \n\n";
    const size_t func_size = strlen(func);
    std::string &line = line_buffer;
    line.clear();
    if (unicolour) {
        line.append(head, sizeof head - 1);
    } else {
        line += TEST_T_GREEN "----------" TEST_T_RESET;
        line.append(head + 10, sizeof head - 11);
    }
    line.append(func, func_size);
    line.append(tail, sizeof tail - 1);
    if (capture_sink != nullptr) {
        capture_sink->append(head, sizeof head - 1);
        capture_sink->append(func, func_size);
        capture_sink->append(tail, sizeof tail - 1);
    }
    put(line);
}

void Console::check_failed(const CheckFailed &e) {
    write_line(e.message.data(), e.message.size(), Colour::none, Paint::lead);
    write(start_line("---------- 1 test failed from ") << e.func << " \n", Colour::fail);
}

void Console::skipped(const Skipped &e) {
    write_line(e.banner, strlen(e.banner), Colour::pass, Paint::whole);
    write_linef(Colour::none, Paint::lead, "%s:%d:%s(): %s\n\n", e.file, e.line, e.func,
                " Skiped");
}

void Console::text(const char *text, size_t size) {
    write_line(text, size, Colour::none, Paint::lead);
}

void Console::exception(const ExceptionEscaped &e) {
    write_linef(Colour::fail, Paint::whole, "===== EXCEPTION %s %s\n", e.label, e.what.c_str());
}

void Console::test_ended(const TestEnded &e) {
    const Duration d = duration_since(e.start, e.end);
    const bool failed = e.failed != 0;
    const Colour verdict = failed ? Colour::fail : Colour::pass;
    if (failed) {
        std::string &line = start_line("===== FAIL ") << e.failed << " tests failed from " << e.label;
        if (e.slot >= 0)
            line << " on thread[" << e.slot << "], " << static_cast<int64_t>(e.failed_on_thread)
                 << " tests failed on thread[" << e.slot << "]";
        write(line << "\n", Colour::fail);
    }
    std::string &line = start_line("===== DONE ") << e.passed << " tests passed from " << e.label
                                                   << " (" << d.text << ")";
    if (e.slot >= 0) line << ", on thread[" << e.slot << "]";
    write(line << "\n\n", verdict);
}

void Console::failed_listed(const failed_node *first) { print_failed_list(first); }

void Console::thread_ended(const ThreadEnded &e) {
    const Duration d = duration_since(e.start, e.end);
    write_linef(Colour::pass, Paint::lead, "========== %lu tests ran on thread[%ld]. (%s total)%s\n",
                static_cast<unsigned long>(e.tests), static_cast<long>(e.slot), d.text,
                d.total_tail);
    write_linef(Colour::pass, Paint::lead, "===== PASS %lu tests passed on thread[%ld]\n",
                static_cast<unsigned long>(e.passed), static_cast<long>(e.slot));
    if (e.failed_list == nullptr) return;
    write_linef(Colour::fail, Paint::lead, "===== FAIL %lu tests failed on thread[%ld], listed below:\n",
                static_cast<unsigned long>(e.failed), static_cast<long>(e.slot));
    print_failed_list(e.failed_list);
}

void Console::run_ended(const RunEnded &e) {
    const Duration d = duration_since(e.start, e.end);
    if (e.threads == 0)
        write_linef(Colour::pass, Paint::lead, "========== %lu tests ran. (%s total)\n",
                    static_cast<unsigned long>(e.tests), d.text);
    else
        write_linef(Colour::pass, Paint::lead, "========== %lu tests ran on %ld threads. (%s total)%s\n",
                    static_cast<unsigned long>(e.tests), static_cast<long>(e.threads), d.text,
                    d.total_tail);
    write_linef(Colour::pass, Paint::lead, "===== PASS %lu tests\n",
                static_cast<unsigned long>(count_pass_global));
    if (failed_l == nullptr) return;
    write_linef(Colour::fail, Paint::lead, "===== FAIL %lu tests, listed below:\n",
                static_cast<unsigned long>(count_fail_global));
    print_failed_list(failed_l);
    write_linef(Colour::reset, Paint::start, "\n%ld FAILED TESTS \n",
                static_cast<long>(count_fail_global));
}

}  // namespace test_t
