#include "survive/dispositions.h"

#include <dlfcn.h>
#include <errno.h>

#include <atomic>

#include "test_t_export.h"

// A sanitizer's own interposition, when the program has one (see
// started_threads.cpp): the next definition after it is the C library's.
extern "C" int __interceptor_sigaction(int, const struct sigaction *, struct sigaction *)
    __attribute__((weak));
extern "C" sighandler_t __interceptor_signal(int, sighandler_t) __attribute__((weak));

namespace test_t {
namespace survive {
namespace {

std::atomic<uint64_t> changes{0};

void count_change() { changes.fetch_add(1, std::memory_order_acq_rel); }

using Sigaction = int (*)(int, const struct sigaction *, struct sigaction *);
using Signal = sighandler_t (*)(int, sighandler_t);

// The function in front of which `name` is defined: a sanitizer's
// interceptor when there is one, else the next definition (the C
// library's). Looked up once per name, by the caller's static.
template <typename Function>
Function next_function(Function interceptor, const char *name) {
    return interceptor != nullptr ? interceptor
                                  : reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

Sigaction system_sigaction() {
    static const Sigaction function = next_function<Sigaction>(__interceptor_sigaction, "sigaction");
    return function;
}

// signal and its variants: each its own function in the C library, which
// calls no interposable sigaction.
sighandler_t call_signal(Signal function, int signal, sighandler_t handler) {
    count_change();
    if (function == nullptr) {
        errno = ENOSYS;
        return SIG_ERR;
    }
    return function(signal, handler);
}

}  // namespace

uint64_t disposition_changes() { return changes.load(std::memory_order_acquire); }

int uncounted_sigaction(int signal, const struct sigaction *action, struct sigaction *old) {
    const Sigaction function = system_sigaction();
    if (function == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    return function(signal, action, old);
}

}  // namespace survive
}  // namespace test_t

extern "C" {

TEST_T_API int sigaction(int signal, const struct sigaction *action, struct sigaction *old) {
    if (action != nullptr) test_t::survive::count_change();
    return test_t::survive::uncounted_sigaction(signal, action, old);
}

// signal and its variants, with the sanitizer's interceptor of each where
// sanitizers have one.
#define TEST_T_FOR_EACH_SIGNAL_FUNCTION(X) \
    X(signal, __interceptor_signal)        \
    X(sysv_signal, nullptr)                \
    X(__sysv_signal, nullptr)              \
    X(bsd_signal, nullptr)                 \
    X(sigset, nullptr)
#define TEST_T_DEFINE_SIGNAL_FUNCTION(name, interceptor)                                \
    TEST_T_API sighandler_t name(int signal, sighandler_t handler) {                    \
        static const test_t::survive::Signal function =                                 \
            test_t::survive::next_function<test_t::survive::Signal>(interceptor, #name); \
        return test_t::survive::call_signal(function, signal, handler);                 \
    }
TEST_T_FOR_EACH_SIGNAL_FUNCTION(TEST_T_DEFINE_SIGNAL_FUNCTION)
#undef TEST_T_DEFINE_SIGNAL_FUNCTION
#undef TEST_T_FOR_EACH_SIGNAL_FUNCTION

}  // extern "C"
