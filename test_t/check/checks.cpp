// The check functions: decide one check and raise exactly one counter.
#include <pthread.h>

#include "internal.h"

namespace test_t {

void raise_counter(uint64_t &counter, pthread_mutex_t &mutex) {
    // The mutexes exist only while a parallel run is under way.
    if (parallel_run_active.load(std::memory_order_acquire)) {
        pthread_mutex_lock(&mutex);
        ++counter;
        pthread_mutex_unlock(&mutex);
    } else {
        ++counter;
    }
}

namespace {

bool count_plain(bool passed) {
    if (passed)
        raise_counter(count_pass_local, mut_count_pass_local);
    else
        raise_counter(count_fail_local, mut_count_fail_local);
    return passed;
}

// Counts into the per-test entries of the test named by the body name;
// a number that names no test counts for the test the calling worker
// runs, and outside a parallel run into the plain counters.
bool count_named(bool passed, const char *name) {
    int64_t n = extract_num__f(name);
    const bool running = parallel_run_active.load(std::memory_order_acquire) &&
                         count_pass_test != nullptr;
    if (running && (n < 0 || static_cast<uint64_t>(n) >= count_tests)) n = current_test;
    if (!running || n < 0 || static_cast<uint64_t>(n) >= count_tests) return count_plain(passed);
    ++(passed ? count_pass_test : count_fail_test)[n];
    return passed;
}

template <int (*compare)(const void *, const void *), typename V, typename Holds>
bool compare_check(V first, V second, Holds holds) {
    return holds(compare(&first, &second));
}

}  // namespace

}  // namespace test_t

bool expected_true_f(bool flag) { return test_t::count_plain(flag); }
bool expected_false_f(bool flag) { return test_t::count_plain(!flag); }
bool expected_true_f_name(bool flag, const char *name) { return test_t::count_named(flag, name); }
bool expected_false_f_name(bool flag, const char *name) { return test_t::count_named(!flag, name); }

#define TEST_T_DEFINE_CHECK(OP, text, op, T, type)                                   \
    bool expected_##OP##_TYPE_##T(type first, type second) {                         \
        return test_t::count_plain(test_t::compare_check<COMPARE_N_TYPE_##T>(        \
            first, second, [](int r) { return r op 0; }));                           \
    }                                                                                \
    bool expected_##OP##_name_TYPE_##T(type first, type second, const char *name) { \
        return test_t::count_named(test_t::compare_check<COMPARE_N_TYPE_##T>(        \
                                       first, second, [](int r) { return r op 0; }), \
                                   name);                                            \
    }
#define TEST_T_DEFINE_CHECKS_OF_TYPE(T, type) TEST_T_FOR_EACH_OP(TEST_T_DEFINE_CHECK, T, type)
TEST_T_FOR_EACH_TYPE(TEST_T_DEFINE_CHECKS_OF_TYPE)
