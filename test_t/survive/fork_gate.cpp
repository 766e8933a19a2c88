// The gate between an isolated test's fork and the other workers' work
// (fork_gate.h): a lock that a waiting fork goes first through, so that
// workers that come back from their poll cannot keep it from forking.
#include "survive/fork_gate.h"

#ifdef TEST_T_FORK_GATE

#include <pthread.h>

namespace test_t {
namespace survive {

namespace {

pthread_rwlock_t gate = PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP;
// Whether the thread holds the gate shared now, and whether its part of
// a test holds it (a paused one does not, for the while).
thread_local bool holding = false;
thread_local bool entered = false;
// A process forked through the gate (a worker's fork server, a test's
// child) runs one thread of the run: it forks without the gate, which it
// leaves as the fork left it (the lock knows its writer by the thread id,
// which a child does not share: its unlock would damage it).
bool forked_through = false;

void hold() {
    pthread_rwlock_rdlock(&gate);
    holding = true;
}

void release() {
    holding = false;
    pthread_rwlock_unlock(&gate);
}

}  // namespace

void gate_enter() {
    if (forked_through) return;
    if (entered) return;
    entered = true;
    hold();
}

void gate_leave() {
    if (forked_through) return;
    if (!entered) return;
    entered = false;
    if (holding) release();
}

void gate_pause() {
    if (forked_through) return;
    if (holding) release();
}

void gate_resume() {
    if (forked_through) return;
    if (entered && !holding) hold();
}

pid_t gated_fork() {
    if (forked_through) return fork();
    const bool held = holding;
    if (held) release();
    pthread_rwlock_wrlock(&gate);
    const pid_t pid = fork();
    if (pid == 0) {
        forked_through = true;
        entered = false;
        holding = false;
        return pid;
    }
    pthread_rwlock_unlock(&gate);
    if (held) hold();
    return pid;
}

}  // namespace survive
}  // namespace test_t

#endif
