// The check functions: decide one check and count it exactly once.
#include "check/counting.h"

#include <cstdio>

#include "check/decide.h"
#include "core/run_table.h"
#include "core/shared_record.h"
#include "report/events.h"
#include "run/parallel/state.h"

__thread uint64_t *test_t_silent_passes __attribute__((tls_model("initial-exec"))) = nullptr;

namespace test_t {

std::atomic<bool> uncounted_check{false};

SilentPasses::SilentPasses(Entry *entry) : previous_(test_t_silent_passes) {
    // A body that starts a thread stops counting in place
    // (started_threads.cpp): a count in place is a plain addition.
    test_t_silent_passes = entry != nullptr && !passes_heard() ? &passed_counter(*entry) : nullptr;
}

SilentPasses::~SilentPasses() { test_t_silent_passes = previous_; }

namespace {

void say_uncounted(const char *file, int line) {
    thread_local bool said = false;
    uncounted_check.store(true, std::memory_order_relaxed);
    if (said) return;
    said = true;
    if (file != nullptr)
        fprintf(stderr, "test_t: the check at %s:%d ran on a thread that runs no test; it counts for none\n",
                file, line);
    else
        fprintf(stderr, "test_t: a check ran on a thread that runs no test; it counts for none\n");
}

}  // namespace

bool count_check(bool passed, const char *file, int line) {
    if (parallel_run_active.load(std::memory_order_acquire)) {
        Entry *entry = checked_entry();
        if (entry == nullptr) {
            say_uncounted(file, line);
            return passed;
        }
        // The entry belongs to the one worker running it, and to the
        // threads its body started (which add atomically).
        add_count(passed ? entry->checks_passed : entry->checks_failed);
        return passed;
    }
    add_count(passed ? test_t_count_pass_local : test_t_count_fail_local);
    return passed;
}

uint64_t &passed_counter(Entry &entry) {
    return parallel_run_active.load(std::memory_order_acquire) ? entry.checks_passed
                                                               : test_t_count_pass_local;
}

uint64_t &failed_counter(Entry &entry) {
    return parallel_run_active.load(std::memory_order_acquire) ? entry.checks_failed
                                                               : test_t_count_fail_local;
}

uint64_t failed_checks_of_running_test() {
    Entry *entry = checked_entry();
    if (entry != nullptr) return read_count(failed_counter(*entry));
    return parallel_run_active.load(std::memory_order_acquire) ? 0 : test_t_count_fail_local;
}

}  // namespace test_t

// The named forms keep their signature; the test they count for is the
// running one, whatever the name says.
bool test_t_expected_true_f(bool flag) { return test_t::count_check(flag); }
bool test_t_expected_false_f(bool flag) { return test_t::count_check(!flag); }
bool test_t_expected_true_f_name(bool flag, const char *) { return test_t::count_check(flag); }
bool test_t_expected_false_f_name(bool flag, const char *) { return test_t::count_check(!flag); }

#define TEST_T_DEFINE_CHECK(OP, text, op, T, type)                                       \
    bool test_t_expected_##OP##_TYPE_##T(type first, type second) {                             \
        return test_t::count_check(test_t::holds_##OP(COMPARE_N_TYPE_##T(&first, &second))); \
    }                                                                                    \
    bool test_t_expected_##OP##_name_TYPE_##T(type first, type second, const char *) {          \
        return test_t_expected_##OP##_TYPE_##T(first, second);                                  \
    }
#define TEST_T_DEFINE_CHECKS_OF_TYPE(T, type) TEST_T_FOR_EACH_OP(TEST_T_DEFINE_CHECK, T, type)
TEST_T_FOR_EACH_TYPE(TEST_T_DEFINE_CHECKS_OF_TYPE)
