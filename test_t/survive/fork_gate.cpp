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
    if (entered) return;
    entered = true;
    hold();
}

void gate_leave() {
    if (!entered) return;
    entered = false;
    if (holding) release();
}

void gate_pause() {
    if (holding) release();
}

void gate_resume() {
    if (entered && !holding) hold();
}

pid_t gated_fork() {
    const bool held = holding;
    if (held) release();
    pthread_rwlock_wrlock(&gate);
    const pid_t pid = fork();
    // The child has the gate as its one thread took it: it lets it go too.
    pthread_rwlock_unlock(&gate);
    if (pid == 0) {
        entered = false;
        return pid;
    }
    if (held) hold();
    return pid;
}

}  // namespace survive
}  // namespace test_t

#endif
