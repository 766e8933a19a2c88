#include "core/shared_record.h"

#include <pthread.h>

namespace test_t {

__thread bool record_turns __attribute__((tls_model("initial-exec"))) = false;

namespace {

// One lock per stripe of entries: a test and the threads it started take
// turns under its stripe's lock, which neighbouring tests seldom share.
struct Stripe {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
};
constexpr size_t stripes = 64;
Stripe locks[stripes];

// The lock the calling thread holds, and how deep its turns nest.
thread_local pthread_mutex_t *held = nullptr;
thread_local unsigned depth = 0;

// A process that a body forks has the forking thread alone: a lock that
// another thread held at the fork would never be given back there. The
// child starts with every lock free, the forking thread's own turn kept.
void free_locks_in_child() {
    for (Stripe &stripe : locks) stripe = Stripe{};
    if (depth > 0) pthread_mutex_lock(held);
}

}  // namespace

void started_thread_begins(Entry &entry) {
    static const bool watching = pthread_atfork(nullptr, nullptr, free_locks_in_child) == 0;
    (void)watching;
    record_turns = true;
    __atomic_add_fetch(&entry.started_threads, 1, __ATOMIC_ACQ_REL);
}

void RecordTurn::take(Entry *entry) {
    if (depth > 0) {
        ++depth;
        took_ = true;
        return;
    }
    if (entry == nullptr || !record_shared(*entry)) return;
    held = &locks[entry->number % stripes].mutex;
    pthread_mutex_lock(held);
    depth = 1;
    took_ = true;
}

void RecordTurn::give_back() {
    if (--depth > 0) return;
    pthread_mutex_unlock(held);
    held = nullptr;
}

}  // namespace test_t
