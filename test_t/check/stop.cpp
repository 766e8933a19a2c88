// The stop of a fatal failure or of SKIP_TEST: a jump back to the
// innermost stoppable call on the thread for C, an exception that only
// call_stoppable catches for C++.
#include "check/stop.h"

#include <csetjmp>
#include <cstdint>
#include <exception>

#include "check/counting.h"
#include "test_t_api.h"

namespace test_t {

bool stop_ends_process = false;

namespace {

// Derives from nothing, so that no handler of the test's but catch (...)
// takes it.
struct StopSignal {};

struct Target {
    jmp_buf jump;
    Target *outer;
};

thread_local Target *innermost = nullptr;
thread_local uint64_t fatal_failures = 0;
// A stop under way that no stoppable call has taken back yet, and
// whether it was a fatal failure's.
thread_local bool in_flight = false;
thread_local bool in_flight_fatal = false;
thread_local bool swallowed = false;

}  // namespace

bool call_stoppable(void (*fn)(void *), void *arg) {
    // A tear-down may run while an outer stop is on its way up (in a
    // handler that rethrows it): that stop is not this call's.
    const bool outer_in_flight = in_flight, outer_fatal = in_flight_fatal;
    in_flight = false;
    Target target;
    target.outer = innermost;
    innermost = &target;
    if (setjmp(target.jump) != 0) {
        innermost = target.outer;
        in_flight = outer_in_flight;
        in_flight_fatal = outer_fatal;
        return false;
    }
    try {
        fn(arg);
    } catch (const StopSignal &) {
        innermost = target.outer;
        in_flight = outer_in_flight;
        in_flight_fatal = outer_fatal;
        return false;
    } catch (...) {
        innermost = target.outer;
        in_flight = outer_in_flight;
        in_flight_fatal = outer_fatal;
        throw;
    }
    innermost = target.outer;
    // A stop thrown below that came back as a return: caught on its way up.
    if (in_flight && in_flight_fatal) swallowed = true;
    in_flight = outer_in_flight;
    in_flight_fatal = outer_fatal;
    return true;
}

void reset_stops() {
    fatal_failures = 0;
    in_flight = false;
    swallowed = false;
}

bool take_swallowed_stop() {
    const bool was = swallowed;
    swallowed = false;
    return was;
}

}  // namespace test_t

extern "C" void test_t_stop(bool fatal, int how) {
    using namespace test_t;
    if (fatal) ++fatal_failures;
    if (stop_ends_process) test_t_death_child_end();
    if (innermost == nullptr || how == TEST_T_STOP_RECORD) return;
    in_flight = true;
    in_flight_fatal = fatal;
    if (how == TEST_T_STOP_JUMP) longjmp(innermost->jump, 1);
    throw StopSignal{};
}

extern "C" void test_t_pass_stop_on(void) {
    try {
        throw;
    } catch (const test_t::StopSignal &) {
        throw;
    } catch (...) {
    }
}

extern "C" bool test_t_has_failure(void) { return test_t::failed_checks_of_running_test() != 0; }
extern "C" bool test_t_has_fatal_failure(void) { return test_t::fatal_failures != 0; }
extern "C" uint64_t test_t_fatal_failures(void) { return test_t::fatal_failures; }
