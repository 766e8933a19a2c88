// The floors of an isolated test, for the benchmark programs: forks that
// do nothing but what the test's body does (CHILD_WORK), in a program
// with its tests registered and none run.
#ifndef TEST_T_BENCH_FORK_FLOOR_H
#define TEST_T_BENCH_FORK_FLOOR_H

#include <stdint.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef CHILD_WORK
#define CHILD_WORK()
#endif

// One fork + waitpid.
static inline void fork_one(void) {
    const pid_t pid = fork();
    if (pid == 0) {
        CHILD_WORK();
        _exit(0);
    }
    int status;
    waitpid(pid, &status, 0);
}

// `count` bare fork + waitpid, one after the other.
static inline int fork_loop(long count) {
    for (long i = count; i > 0; --i) fork_one();
    return 0;
}

// `procs` single-threaded processes, forked before any thread starts,
// fork between them a child for each of `count` tests and wait for it:
// the floor of as many isolated workers.
static inline int fork_procs(long procs, uint64_t count) {
    for (long k = 0; k < procs; ++k) {
        const pid_t worker = fork();
        if (worker < 0) return 1;
        if (worker > 0) continue;
        for (uint64_t i = (uint64_t)k; i < count; i += (uint64_t)procs) fork_one();
        _exit(0);
    }
    int status;
    while (wait(&status) > 0) {
    }
    return 0;
}

#endif
