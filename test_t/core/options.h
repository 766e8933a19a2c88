// The command line: the option table, its two readings (the lenient one of
// run_all_tests_args and the strict one of the ready mains), the settings
// that are not in the C API, and the end of a run on an invalid value.
#ifndef TEST_T_CORE_OPTIONS_H
#define TEST_T_CORE_OPTIONS_H

#include <cstdint>

namespace test_t {

extern bool list_tests;       // --list
extern char *filter_patterns; // --filter
extern bool exit_status;      // --exit-status
extern char *junit_path;      // --junit
extern bool run_disabled;     // --run-disabled, --gtest_also_run_disabled_tests
// A passing check prints its pass line (the ready mains print none unless
// -v is given).
extern bool pass_lines;
// A parallel run keeps a log file per slot on disk (the ready mains keep
// them only under -o or -s).
extern bool log_files;

// GoogleTest's command line, beside the options of test_t.
namespace gtest {
extern bool given;          // any --gtest_ flag or GTEST_ variable acted
extern bool list;           // --gtest_list_tests
extern const char *filter;  // --gtest_filter, GTEST_FILTER
extern const char *output;  // --gtest_output, GTEST_OUTPUT: "xml[:PATH]" or "json[:PATH]"
extern bool repeat_forever; // --gtest_repeat=-1
}  // namespace gtest

// How a command line is read.
enum class Reading : unsigned char {
    // run_all_tests_args: the letter rule, unknown words passed over.
    lenient,
    // test_t_main: the documented spellings only; a fault ends the reading.
    strict,
};

// What a strict reading asks of its caller.
enum class Outcome : unsigned char { run, help, version, fault };

// Reads the command line into the settings.
Outcome read_command_line(int argc, char **argv, Reading reading);
// Whether the last lenient reading, or the variables read after it,
// refused a value of a newer option: no test runs and the exit status is 2.
bool value_refused();
// Names a refused value or variable on standard error (one line, already
// written by the caller when `line` is null) and marks the reading refused.
void refuse_value(const char *line);
// The usage text; the ready mains' text adds their own options.
void print_usage(const char *program, Reading reading);
// The version line of --version.
void print_version();

// Puts every setting that a reading writes back to its value at start-up,
// for a program that reads several command lines.
void reset_settings();

// Ends the program as for an invalid -p or -w value.
[[noreturn]] void reject_option_value();

}  // namespace test_t

#endif
