// What lets a run survive a test that crashes, hangs or ends the program:
// the report of an abnormal end (crash.cpp), isolated runs (isolate.cpp),
// death-test forms (death.cpp) and their options (settings.cpp).
#ifndef TEST_T_SURVIVE_SURVIVE_H
#define TEST_T_SURVIVE_SURVIVE_H

#include <cstddef>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace test_t {
struct Entry;
namespace survive {

// --timeout (0: none) as given and in seconds, and --isolate.
extern double timeout_seconds;
extern const char *timeout_text;
extern bool isolate;
// True in a child process of an isolated test or a death form: the
// machinery of the run is the parent's.
extern bool in_child;

// Installs the handlers of an abnormal end for the run that starts (the
// signals, the alternate stack of the calling thread, the exit path, the
// watchdog of --timeout) and removes them once the run's report is out.
void arm(const char *program);
void disarm();
// After a test that ran in this process: puts back the dispositions of
// the signals the run handles and of SIGCHLD that its body changed, so
// that the next test (its death forms, its children) finds those of the
// run's start.
void restore_dispositions();
// The alternate signal stack of a worker thread.
void arm_thread();
void disarm_thread();

// The framework cannot get the memory it needs (`what` says for what):
// says so on standard error ("test_t: out of memory (what); the run ends
// with its report so far"), then ends the run as an interrupted one: the
// lines so far reach their destinations, every running test gets an
// "INTERRUPTED ... out of memory" line, the JUnit file is written, and
// the program ends with status 1. Allocates nothing. In a test's child
// process it ends the child by SIGABRT, which its parent reports.
[[noreturn]] void out_of_memory(const char *what);
// Makes a std::bad_alloc that escapes the framework's code (and ends the
// program through std::terminate) take out_of_memory. Once per process.
void watch_memory();

// The text of a signal for a report line: "SIGSEGV (Segmentation fault)".
const char *signal_text(int signal);

// A body ended its thread (pthread_exit): fails its test with a line that
// says so and books its verdict; called while the thread unwinds.
void thread_exited_in_body();

// Runs the running entry's body in a child process; the result is that of
// run_body. False when no child could be started (the caller then runs it
// in-process).
bool run_isolated(void (*body)(void), bool &passed);

// The channels of a parallel isolated run's workers (the pipes an
// isolated child and its parent talk through, and the count of its
// output), made on the main thread before the workers' fork servers are
// forked: a worker, its server and their children share their slot's.
void make_worker_channels(int64_t workers);
// False when the slot's channel cannot be opened (it then has none).
bool open_worker_channel(int64_t slot);
// The calling thread talks to its children through the slot's channel
// from now on; -1: through its own.
void use_worker_channel(int64_t slot);
// At the run's end, once no thread uses them.
void release_worker_channels();

// A fork that the fork hook leaves alone: an isolated test's child, or a
// worker's fork server.
pid_t framework_fork();
// The first step of an isolated test's child, forked by a fork server:
// runs `body`, counting into `entry`, sends its events under `serial`
// and writes its standard output to the test's pipe (both its ends, as
// the worker opened them); it never returns.
[[noreturn]] void run_test_child(void (*body)(void), Entry &entry, uint32_t serial,
                                 int output_read, int output_write);

// The children of isolated tests that run now, killed on an abnormal end
// of the run so that none is left behind.
void note_child(int pid);
void forget_child(int pid);

// The first step of a new child (of an isolated test or a death form): it
// is marked in_child, so that the handled signals end it by their default
// action; its checks count into `entry` (from entry_for_child); SIGXFSZ is
// no longer ignored.
void enter_child(Entry *entry);

// A process forked by a body (not by the framework for a test or a death
// form): it runs no test and writes no report. watch_forks installs the
// fork hook that marks it, and drops in every new process what the
// report's streams held at the fork.
extern bool stray_process;
void watch_forks();
// A stray process whose body returned or that exits: it ends there,
// silently, with what it printed itself written out.
[[noreturn]] void end_stray_process(int status);

// In an isolated test's child: kills and reaps every process its body
// started and left, whatever group or session it moved to (the child is
// their subreaper). Nothing elsewhere.
void end_descendants();
// exit() in a child or a stray process (from the exit hook): an isolated
// child sends what it holds and ends with `status`, a stray process ends
// silently; a death form's child returns.
void child_exiting(int status);
// pthread_exit in an isolated child's body: the test fails, saying so,
// and the child ends with its result sent. Elsewhere it returns.
void child_thread_exited();

// How the child of a death form (test_t_death_fork on this thread) ended:
// waited for within 10 s (or the --timeout when smaller, `limit`), then
// killed (`timed_out`); `status` as waitpid gives it, `err` the first
// 64 KiB of its standard error.
struct DeathEnd {
    bool timed_out = false;
    bool lost = false;  // reaped by another waiter: no status
    double limit = 0;
    int status = 0;
    std::string err;
};
DeathEnd wait_death_child(int pid);

// Milliseconds of the monotonic clock, for the children's deadlines.
int64_t clock_ms();

}  // namespace survive
}  // namespace test_t

#endif
