// The one place where a check is counted.
#ifndef TEST_T_CHECK_COUNTING_H
#define TEST_T_CHECK_COUNTING_H

#include <atomic>
#include <cstdint>

namespace test_t {

// Counts one check and returns `passed`. During a parallel run it counts
// into the entry of the test that the calling thread's checks count for
// (checked_entry: the test it runs, so that a check in a helper function
// counts for the test that called it, or the test whose body started the
// thread, while it runs); a thread that counts for no test has nothing to
// count for, which is said once per thread on standard error, naming
// `file` and `line` when known. Otherwise it counts into
// count_pass_local/count_fail_local, which the entry takes at its end.
bool count_check(bool passed, const char *file = nullptr, int line = 0);

// The failed checks counted so far for the running test (for the calling
// thread's test during a parallel run).
uint64_t failed_checks_of_running_test();

struct Entry;
// Where the checks of a running test count: its entry's own counters in a
// parallel run (count_pass_test and count_fail_test take them at its end);
// in a sequential run the C API's count_pass_local/count_fail_local, which
// a body may read while it runs, and which the entry takes at its end.
uint64_t &passed_counter(Entry &entry);
uint64_t &failed_counter(Entry &entry);

// While it lives, the passing checks of `entry`'s body on the calling
// thread are counted in place by the forms (test_t_silent_passes) when
// nothing hears of them; the previous setting comes back at its end.
class SilentPasses {
public:
    explicit SilentPasses(Entry *entry);
    ~SilentPasses();
    SilentPasses(const SilentPasses &) = delete;
    SilentPasses &operator=(const SilentPasses &) = delete;

private:
    uint64_t *previous_;
};

// Set when a check found no test to count for: under --exit-status the
// run then fails.
extern std::atomic<bool> uncounted_check;

}  // namespace test_t

#endif
