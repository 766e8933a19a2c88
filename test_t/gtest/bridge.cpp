// The framework's side of the GoogleTest layer: counting and reporting
// for the running test, and what the layer needs to know of the run.
#include "test_t_gtest_bridge.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "check/counting.h"
#include "check/forms.h"
#include "core/run_table.h"
#include "core/test_name.h"
#include "survive/survive.h"

// Connects the GoogleTest layer to test_t's counters and run table through plain functions. Passes
// are only counted, while failures go through report_check with the running test's name. Lookups
// outside a test answer null or UINT64_MAX instead of failing.
void test_t_gtest_append_test(void (*body)(void), const char *label) {
    test_t::layer_test_body = body;
    test_t_append_case(body, label);
}

void test_t_gtest_pass(void) { test_t::count_check(true); }

void test_t_gtest_fail(const char *file, int line, const char *message) {
    const char *name = test_t_gtest_running_name();
    test_t::report_check(false, file, line, name != nullptr ? name : "", message);
}

// The pointer leads into the entry's own string and is not the caller's to free.
const char *test_t_gtest_running_name(void) {
    const test_t::Entry *entry = test_t::running_entry;
    return entry != nullptr ? entry->name.c_str() : nullptr;
}

uint64_t test_t_gtest_running_number(void) {
    const test_t::Entry *entry = test_t::running_entry;
    return entry != nullptr ? entry->number : UINT64_MAX;
}

uint64_t test_t_gtest_checked_number(void) {
    const test_t::Entry *entry = test_t::checked_entry();
    return entry != nullptr ? entry->number : UINT64_MAX;
}

size_t test_t_gtest_selected_with_prefix(const char *prefix) {
    // A child process answers 1 without looking at the run order.
    if (test_t::survive::in_child) return 1;
    const size_t size = strlen(prefix);
    size_t count = 0;
    // A name shorter than the prefix does not match: "Suite." counts "Suite.A" but not "Suite".
    for (size_t position : test_t::run_order())
        if (test_t::entry_at(position).name.compare(0, size, prefix) == 0) ++count;
    return count;
}

int test_t_gtest_death_wait(int pid, int *status, char **err) {
    const test_t::survive::DeathEnd end = test_t::survive::wait_death_child(pid);
    *status = end.status;
    *err = static_cast<char *>(malloc(end.err.size() + 1));
    // The extra byte carries the closing null. The caller frees the copy, and must expect null
    // when malloc fails.
    if (*err != nullptr) memcpy(*err, end.err.c_str(), end.err.size() + 1);
    return end.timed_out ? 0 : 1;
}
