// A test's record and its report lines are written by the thread that runs
// its body, except while a thread that the body started lives: such a
// thread reports its checks into the same record (counts, failure
// messages, skips) and the same place (the slot's log, the worker's
// stream, the quiet hold, JUnit's capture). While one lives, each of those
// writes takes its turn under the entry's lock, and the counts are added
// atomically; a body that starts no thread takes no lock and adds plainly.
#ifndef TEST_T_CORE_SHARED_RECORD_H
#define TEST_T_CORE_SHARED_RECORD_H

#include <cstdint>

#include "core/run_table.h"

namespace test_t {

// Whether the calling thread may share the record of the test its checks
// count for: it is a thread that a test's body started, or a body that
// has started one since its test began. The one thing a check of a body
// that starts no thread looks at.
extern __thread bool record_turns __attribute__((tls_model("initial-exec")));

// Whether a thread that the entry's body started (in this run or an
// earlier one) may still be running.
inline bool record_shared(const Entry &entry) {
    return __atomic_load_n(&entry.started_threads, __ATOMIC_ACQUIRE) != 0;
}

// Around the life of a thread started for `entry`: from before
// pthread_create (on the starting thread, which takes turns from then on)
// to the end of its routine (or its pthread_exit).
void started_thread_begins(Entry &entry);
inline void started_thread_ends(Entry &entry) {
    __atomic_sub_fetch(&entry.started_threads, 1, __ATOMIC_RELEASE);
}

// Adds one to a count of the calling thread's test.
inline void add_count(uint64_t &counter) {
    if (record_turns)
        __atomic_add_fetch(&counter, 1, __ATOMIC_RELAXED);
    else
        ++counter;
}

// A count of the running test, read while its threads may add to it.
inline uint64_t read_count(const uint64_t &counter) { return __atomic_load_n(&counter, __ATOMIC_RELAXED); }

// While one lives, the calling thread has the turn to write the record
// and the report lines of the test its checks count for, when that record
// is shared; nested turns of a thread take the lock once.
class RecordTurn {
  public:
    // Inline: a check of a body that starts no thread pays a flag's test.
    RecordTurn() {
        if (record_turns) take(checked_entry());
    }
    explicit RecordTurn(Entry *entry) {
        if (record_turns) take(entry);
    }
    ~RecordTurn() {
        if (took_) give_back();
    }
    RecordTurn(const RecordTurn &) = delete;
    RecordTurn &operator=(const RecordTurn &) = delete;

  private:
    void take(Entry *entry);
    void give_back();
    bool took_ = false;
};

}  // namespace test_t

#endif
