// Private to the framework's .cpp files: the pieces that several of them
// share, kept out of the C headers.
#ifndef TEST_T_INTERNAL_H
#define TEST_T_INTERNAL_H

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "test_t_api.h"

// The queue cursor of a parallel run: workers advance it under
// mut_current_test, the progress bar reads it without the lock.
extern std::atomic<func_node *> current_fn;

namespace test_t {

// ---- colours, by meaning ----
#define TEST_T_PASS "\033[0;32m"
#define TEST_T_FAIL "\033[0;31m"
#define TEST_T_RESET "\033[0m"

// ---- run state ----
// True only between the start and the end step of a parallel run: the
// stream rule, the per-thread lookups and the locks apply only then.
extern std::atomic<bool> parallel_run_active;
// The slot of the calling thread in the parallel run under way, or
// unknown_slot when it has not been looked up yet.
constexpr int64_t unknown_slot = INT64_MIN;
extern thread_local int64_t current_slot;
// The number of the test that the calling thread is running, or -1.
extern thread_local int64_t current_test;

// ---- report: the one place that picks stream, colour and time unit ----
// The calling thread's slot in the parallel run under way (-1 for a
// thread that owns none), looked up once per thread.
int64_t calling_slot();
FILE *report_stream();
// Prints one line, the plain or the coloured format by the colour rule,
// as one formatted write on the report stream.
void report_line(const char *plain, const char *coloured, ...);
void report_vline(const char *plain, const char *coloured, va_list args);
// The text that vprintf would print.
std::string format_text(const char *format, va_list args);

// Prints a ready text, plain or coloured, on the report stream.
void report_text(const char *plain, const char *coloured);

struct Duration {
    char text[64];          // the value and its unit: "0.031000 ms", "12 ns"
    const char *total_tail; // " " after seconds totals, "" otherwise
};
// The time since start, in the unit that timeunit selects.
Duration duration_since(const struct timespec &start, const struct timespec &end);
struct timespec now();

// ---- runner pieces shared by the sequential and the parallel runs ----
// Calls a test body; an exception that escapes it is reported on the
// report stream and counted as one failed check of that test (false).
bool run_body(void (*body)(void), const char *label);
// Runs one test with its RUN and closing lines, on the calling thread.
void execute_node(const func_node *node);

// ---- options that are not in the C API ----
// The options that are not in the C API: --list, --filter, --exit-status
// and --junit.
extern bool list_tests;
extern char *filter_patterns;
extern bool exit_status;
extern char *junit_path;
// Ends the program as for an invalid -p or -w value.
[[noreturn]] void reject_option_value();

// ---- the test filter of a run ----
bool is_selected(const func_node *node);
uint64_t count_selected();

// The end of a run's summary, after its "tests ran" line: the PASS line
// and, when a test failed, the list of failed tests.
void report_run_verdicts();

// A number read from its last digit to its first, which notes when it
// no longer fits in 63 bits instead of overflowing.
struct BackwardNumber {
    int64_t sum = 0;
    int64_t place = 1;
    bool place_beyond = false;
    bool overflow = false;
    void add_digit(char c) {
        const int64_t d = c - '0';
        if (d != 0) {
            if (place_beyond || place > (INT64_MAX - sum) / d)
                overflow = true;
            else
                sum += d * place;
        }
        if (place > INT64_MAX / 10)
            place_beyond = true;
        else
            place *= 10;
    }
};

// Raises a shared counter, under its mutex while a parallel run is under way.
void raise_counter(uint64_t &counter, pthread_mutex_t &mutex);

// Counts one check of the calling thread's test (named or plain, as the
// truth checks do), then prints the pass line, or the failure message and
// the failed line, the message going to the JUnit record too. Every
// assertion form ends here. The message is read only when the check failed.
bool report_check(bool passed, const char *func, const std::string &failure_message);

// The ULP rule of EXPECT_FLOAT_EQ and EXPECT_DOUBLE_EQ: within 4 units in
// the last place on the sign-and-magnitude order; NaN is never equal.
bool almost_equal(float first, float second);
bool almost_equal(double first, double second);
// Up to 16 bytes around offset, in hex, the byte at offset in brackets;
// start receives the offset of the first byte shown.
std::string hex_window(const unsigned char *bytes, size_t size, size_t offset, size_t *start);

// Releases a failed list.
void clear_failed_list(failed_node **head);

}  // namespace test_t

#endif

namespace test_t {
// Set by a thread once it has recorded its identity in id_thread_self;
// an entry not yet recorded never matches a thread.
extern std::atomic<bool> *slot_recorded;
}  // namespace test_t

namespace test_t {
// The name written in a test's TEST(<name>), read back from its label.
std::string test_name(const char *label);
// Selects the tests that the --filter patterns name.
void set_filter(const char *patterns);
}  // namespace test_t
