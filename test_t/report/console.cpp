// Where each report line goes, in which colour, and in which time unit.
#include <cstdarg>
#include <cstdio>

#include "internal.h"
#include "report/junit.h"
#include "report/slot_log.h"

namespace test_t {

int64_t calling_slot() {
    if (current_slot == unknown_slot) current_slot = id_of_thread_executed();
    return current_slot;
}

FILE *report_stream() {
    if (!parallel_run_active.load(std::memory_order_acquire)) return stdout;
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

void report_vline(const char *plain, const char *coloured, va_list args) {
    if (junit::capturing()) {
        va_list copy;
        va_copy(copy, args);
        junit::capture(format_text(plain, copy));
        va_end(copy);
    }
    vfprintf(report_stream(), unicolour ? plain : coloured, args);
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

void report_line(const char *plain, const char *coloured, ...) {
    va_list args;
    va_start(args, coloured);
    report_vline(plain, coloured, args);
    va_end(args);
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

}  // namespace test_t

namespace test_t {
void report_text(const char *plain, const char *coloured) {
    if (junit::capturing()) junit::capture(plain);
    fputs(unicolour ? plain : coloured, report_stream());
}
}  // namespace test_t
