// The fork of an isolated test's child, kept apart from the other workers'
// allocations where the allocator is not made safe across fork: the
// thread sanitizer's allocator leaves its locks as another thread held
// them, and a child that finds one taken waits for ever. There a worker
// holds the gate shared while it does the parent's part of a test, and
// lets go of it while it waits for its child; a fork takes it whole.
// Elsewhere the gate is nothing and a gated fork is fork.
#ifndef TEST_T_SURVIVE_FORK_GATE_H
#define TEST_T_SURVIVE_FORK_GATE_H

#include <sys/types.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#define TEST_T_FORK_GATE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TEST_T_FORK_GATE 1
#endif
#endif

namespace test_t {
namespace survive {

#ifdef TEST_T_FORK_GATE
// A worker's part of one test, between taking it and handing it back.
void gate_enter();
void gate_leave();
// Around a wait that allocates nothing (the worker's poll on its child).
void gate_pause();
void gate_resume();
pid_t gated_fork();
#else
inline void gate_enter() {}
inline void gate_leave() {}
inline void gate_pause() {}
inline void gate_resume() {}
inline pid_t gated_fork() { return fork(); }
#endif

// Holds the gate over a worker's part of a test when its tests are
// isolated.
class GateScope {
  public:
    explicit GateScope(bool held) : held_(held) {
        if (held_) gate_enter();
    }
    ~GateScope() {
        if (held_) gate_leave();
    }
    GateScope(const GateScope &) = delete;
    GateScope &operator=(const GateScope &) = delete;

  private:
    bool held_;
};

}  // namespace survive
}  // namespace test_t

#endif
