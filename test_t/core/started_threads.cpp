// Threads that a test's body starts count their checks for that test.
// pthread_create (which std::thread calls too) is interposed: a thread
// started while the calling thread's checks count for a test records that
// test and the run under way, and its checks count for the test while that
// run goes on. A thread started outside any test, or a check made after the
// run has ended (a pool thread kept for later), counts for no test.
// The report of its checks goes where the starter's would (sink.h),
// while that run goes on.
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>

#include "core/run_table.h"
#include "core/shared_record.h"
#include "report/sink.h"
#include "test_t_export.h"

namespace test_t {
namespace {

struct StartedRun {
    Entry *entry;
    uint64_t serial;
};
thread_local StartedRun started_run{nullptr, 0};
std::atomic<uint64_t> last_serial{0};

uint64_t serial_of(const Entry &entry) { return __atomic_load_n(&entry.run_serial, __ATOMIC_ACQUIRE); }

struct Start {
    void *(*routine)(void *);
    void *argument;
    StartedRun run;
    sink::LinePlace place;
};

// Counts the thread out of its test's shared record when its routine
// returns or the thread ends otherwise (pthread_exit and cancellation
// unwind through here).
struct CountedOut {
    Entry *entry;
    ~CountedOut() { started_thread_ends(*entry); }
};

void *start_thread(void *raw) {
    Start *start = static_cast<Start *>(raw);
    void *(*routine)(void *) = start->routine;
    void *argument = start->argument;
    started_run = start->run;
    sink::inherit_line_place(start->place);
    free(start);
    record_turns = true;
    const CountedOut counted{started_run.entry};
    return routine(argument);
}

using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

}  // namespace
}  // namespace test_t

// A sanitizer's own interposition of pthread_create, when the program has
// one: linked statically (clang's runtimes) it sits in the program beside
// this one, where the next definition is the C library's, which would hide
// the thread from the sanitizer (its stack unscanned, its memory unknown).
extern "C" int __interceptor_pthread_create(pthread_t *, const pthread_attr_t *,
                                            void *(*)(void *), void *) __attribute__((weak));

namespace test_t {
namespace {

Create system_create() {
    static const Create create =
        __interceptor_pthread_create != nullptr
            ? __interceptor_pthread_create
            : reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    return create;
}

}  // namespace

Entry *checked_entry() {
    Entry *entry = running_entry;
    if (entry != nullptr) return entry;
    const StartedRun run = started_run;
    if (run.entry == nullptr || serial_of(*run.entry) != run.serial) return nullptr;
    return run.entry;
}

void begin_entry_run(Entry &entry) {
    __atomic_store_n(&entry.run_serial, last_serial.fetch_add(1, std::memory_order_relaxed) + 1,
                     __ATOMIC_RELEASE);
}

void end_entry_run(Entry &entry) { __atomic_store_n(&entry.run_serial, 0, __ATOMIC_RELEASE); }

}  // namespace test_t

extern "C" TEST_T_API int pthread_create(pthread_t *thread, const pthread_attr_t *attributes,
                                         void *(*routine)(void *), void *argument) {
    using namespace test_t;
    const Create create = system_create();
    if (create == nullptr) return EAGAIN;
    Entry *entry = checked_entry();
    if (entry == nullptr) return create(thread, attributes, routine, argument);
    Start *start = static_cast<Start *>(malloc(sizeof(Start)));
    if (start == nullptr) return EAGAIN;
    *start = Start{routine, argument, StartedRun{entry, serial_of(*entry)}, sink::line_place()};
    // From now on the test's record is shared: the starter's checks stop
    // counting in place, and its reports take turns with the new thread's.
    started_thread_begins(*entry);
    test_t_silent_passes = nullptr;
    const int status = create(thread, attributes, start_thread, start);
    if (status != 0) {
        started_thread_ends(*entry);
        free(start);
    }
    return status;
}
