// The options that are not in the C API, and the end of a run on an
// invalid option value.
#ifndef TEST_T_CORE_OPTIONS_H
#define TEST_T_CORE_OPTIONS_H

namespace test_t {

extern bool list_tests;       // --list
extern char *filter_patterns; // --filter
extern bool exit_status;      // --exit-status
extern char *junit_path;      // --junit
extern bool run_disabled;     // --run-disabled
// Ends the program as for an invalid -p or -w value.
[[noreturn]] void reject_option_value();

}  // namespace test_t

#endif
