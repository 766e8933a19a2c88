// The fork servers of a parallel isolated run. Before any thread of the
// run starts, the main thread forks one single-threaded process per
// worker, its fork server, which forks the children of that worker's
// tests. A fork write-protects every page of the process that forks; from
// a process whose other threads keep writing, each fork then costs those
// threads a copy-on-write fault per page they touch, and each fault a
// flush of the TLB of every processor they run on. A server's pages are
// written by the server alone, and it holds the memory of a process with
// one thread (one malloc arena), so its forks cost what a single-threaded
// program's cost, and N workers fork N times as fast as one. The child's
// events, output and standard error still go straight to the worker
// through the channel made for its slot; the server only forks, reaps and
// says how the child ended.
#ifndef TEST_T_SURVIVE_FORK_SERVER_H
#define TEST_T_SURVIVE_FORK_SERVER_H

#include <signal.h>
#include <sys/types.h>

#include <cstdint>

namespace test_t {
struct Entry;
namespace survive {

// An ignored SIGCHLD (or one of SA_NOCLDWAIT) has the kernel reap each
// child at its end, and its wait status is lost. take() puts the default
// disposition in its place while children are waited for, keeping the
// program's; give_back() puts the program's back: in a child before its
// body runs, in the parent once its child is reaped.
struct KeptSigchld {
    struct sigaction action {};
    bool taken = false;
    void take();
    void give_back();
};

// On the main thread, before the workers start: a channel and a server
// for each of `workers` slots (a slot whose server cannot be started
// has none, and its worker forks its children itself, through a channel
// of its own).
void start_servers(int64_t workers);
// On a worker, before its first isolated test: takes its slot's channel
// and server, once. Whether the thread has a server.
bool take_server(int64_t slot);
// Has the calling thread's server fork the child of `entry`, whose body
// is `body`, whose events carry `serial` and whose standard output is the
// pipe of the two ends given (sent along). False when the server is
// gone: the caller then forks the child itself. Otherwise `pid` is the
// child's, or -1 with errno set when the server could not fork it.
bool serve_test(const Entry &entry, void (*body)(void), uint32_t serial, int output_read,
                int output_write, pid_t &pid);
// Readable once the served child has ended.
int served_end();
// The served child's wait status, once served_end is readable; false
// when the server is gone (the child is then killed, and the thread forks
// its next children itself).
bool served_status(pid_t pid, int &status);
// Ends the calling thread's server, at the end of its worker, which
// talks through its own channel again.
void stop_server();
// At the run's end: the servers and channels no worker took.
void stop_servers();

}  // namespace survive
}  // namespace test_t

#endif
