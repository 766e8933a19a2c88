// The death forms: the statement runs in a forked child of the test, whose
// standard error comes back through a pipe; the check passes when the
// child ends as stated, within 10 s (or the --timeout when smaller).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "check/forms.h"
#include "check/stop.h"
#include "core/descriptors.h"
#include "core/run_table.h"
#include "report/console.h"
#include "report/sink.h"
#include "survive/survive.h"
#include "test_t_api.h"

namespace {

// Hands the pipe's read end from test_t_death_fork to wait_death_child, so both must run on the
// same thread; it holds one child at a time, and -1 means no pipe is pending.
thread_local int child_stderr = -1;
// The errno of a failed pipe or fork, kept because later calls may overwrite errno before
// test_t_death_check prints it.
thread_local int fork_error = 0;
// A body that ignores SIGCHLD (or asks for no zombies) would have the
// kernel reap the form's child before its status is read: SIGCHLD takes
// its default action from the fork to the end of the wait, then the
// body's own again.
thread_local struct sigaction body_sigchld;
thread_local bool sigchld_set_aside = false;

// Changes the disposition only when it would discard a child's status; a body's own handler
// without SA_NOCLDWAIT stays in place. The flag is set only once body_sigchld holds a saved
// action, so give_back_sigchld never installs an unset one.
void keep_children_waitable() {
    struct sigaction now;
    if (sigaction(SIGCHLD, nullptr, &now) != 0) return;
    if (now.sa_handler != SIG_IGN && (now.sa_flags & SA_NOCLDWAIT) == 0) return;
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    if (sigaction(SIGCHLD, &dfl, &body_sigchld) == 0) sigchld_set_aside = true;
}

void give_back_sigchld() {
    if (!sigchld_set_aside) return;
    sigchld_set_aside = false;
    sigaction(SIGCHLD, &body_sigchld, nullptr);
}

std::string signal_name(int signal) {
    const char *text = test_t::survive::signal_text(signal);
    if (strncmp(text, "signal ", 7) == 0) return "signal " + std::to_string(signal);
    return text;
}

// Kind 0 wants an exact exit status and kind 1 an exact signal; kind 2 takes either sort of death
// and ignores `expected`.
std::string expected_text(int kind, int expected) {
    if (kind == 0) return "exits with status " + std::to_string(expected);
    if (kind == 1) return "dies by " + signal_name(expected);
    return "dies (a signal or a non-zero exit status)";
}

// The first lines of what the child wrote on standard error.
std::string first_lines(const std::string &text, int lines) {
    // `end` moves just past each newline: for "a\nb\nc" and 2 lines it goes 0, 2, 4 and gives
    // "a\nb\n". Text with fewer newlines than asked for comes back whole.
    size_t end = 0;
    for (int k = 0; k < lines && end != std::string::npos; ++k) {
        end = text.find('\n', end);
        if (end != std::string::npos) ++end;
    }
    return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

// Returns as fork does: 0 in the child, the pid in the parent, and -1 on failure with the reason
// in fork_error.
extern "C" int test_t_death_fork(void) {
    // Output still buffered at the fork would be copied into the child and could be written twice.
    fflush(stdout);
    fflush(test_t::report_stream());
    fflush(stderr);
    int err[2];
    if (!test_t::open_private_pipe(err)) {
        fork_error = errno;
        return -1;
    }
    test_t::Entry *const child_entry = test_t::entry_for_child(test_t::running_entry);
    keep_children_waitable();
    const pid_t pid = fork();
    if (pid < 0) {
        fork_error = errno;
        give_back_sigchld();
        close(err[0]);
        close(err[1]);
        return -1;
    }
    if (pid == 0) {
        // The child has its own copy of the saved action, so the statement runs under the body's
        // SIGCHLD while the parent keeps the default until its wait is over.
        give_back_sigchld();
        test_t::survive::enter_child(child_entry);
        test_t::stop_ends_process = true;
        test_t::capture_lines(nullptr);
        dup2(err[1], STDERR_FILENO);
        const int null = test_t::open_private("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        return 0;
    }
    // While the parent held a write end, its read could never see end of file.
    close(err[1]);
    test_t::survive::note_child(pid);
    child_stderr = err[0];
    return static_cast<int>(pid);
}

// Ends the child with status 0, which fails kinds 1 and 2. _exit runs no exit handlers or static
// destructors and flushes no streams, hence the explicit flushes.
extern "C" void test_t_death_child_end(void) {
    fflush(stdout);
    fflush(stderr);
    _exit(0);
}

namespace test_t {
namespace survive {

// Alternates between draining the pipe and a non-blocking waitpid until the child is reaped, its
// status is found lost, or the deadline passes and it is killed.
DeathEnd wait_death_child(int pid) {
    DeathEnd end;
    double limit = 10;
    if (timeout_seconds > 0 && timeout_seconds < limit) {
        // A timeout of 5 s gives a limit of 4.5 s; one of 10 s or more, or none, leaves 10 s.
        limit = timeout_seconds;
        // The test has that time in all: the form reports first.
        limit *= 0.9;
    }
    end.limit = limit;
    const int64_t deadline = clock_ms() + static_cast<int64_t>(limit * 1000 + 0.5);
    std::string &err = end.err;
    int &status = end.status;
    bool reaped = false;
    const int fd = child_stderr;
    child_stderr = -1;
    bool open_fd = fd >= 0;
    // The inner loop reads until nothing is left; a blocking read there could outlast the
    // deadline.
    if (open_fd) fcntl(fd, F_SETFL, O_NONBLOCK);
    while (!reaped) {
        int64_t left = deadline - clock_ms();
        if (left <= 0) {
            kill(pid, SIGKILL);
            end.timed_out = true;
            // SIGKILL cannot be caught or ignored, so this wait may block; it is repeated only
            // when a signal interrupts it.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            reaped = true;
            break;
        }
        if (open_fd) {
            struct pollfd polled{fd, POLLIN, 0};
            // At most 50 ms at a time, so that the exit of a child that writes nothing, or whose
            // own children keep the pipe open, is still noticed.
            poll(&polled, 1, static_cast<int>(left < 50 ? left : 50));
            char buffer[4096];
            for (;;) {
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n > 0) {
                    // Past the cap the bytes are read but dropped: a child left with a full pipe
                    // would block in its write and never end.
                    if (err.size() < 65536) err.append(buffer, static_cast<size_t>(n));
                    continue;
                }
                // At end of file poll would return at once every time, so the loop goes over to 5
                // ms sleeps.
                if (n == 0) open_fd = false;
                else if (errno == EINTR) continue;
                break;
            }
        } else {
            struct timespec pause_for{0, 5000000};
            nanosleep(&pause_for, nullptr);
        }
        const pid_t waited = waitpid(pid, &status, WNOHANG);
        if (waited == pid) reaped = true;
        // Reaped elsewhere (a thread of the body waits for any child): its
        // status is lost, and waiting on would last until the deadline.
        if (waited < 0 && errno == ECHILD) {
            end.lost = true;
            reaped = true;
        }
    }
    forget_child(pid);
    // Only after the reaping: an ignored SIGCHLD restored earlier could still cost the child's
    // status.
    give_back_sigchld();
    if (fd >= 0) close(fd);
    return end;
}

}  // namespace survive
}  // namespace test_t

extern "C" bool test_t_death_check(int pid, int kind, int expected, const char *statement,
                                   const char *file, int line, const char *func) {
    std::string message = std::string(file) + ":" + std::to_string(line) + ":" + func +
                          "(): Failure\nStatement: " + statement + "\n";
    if (pid <= 0) {
        message += "Expected: " + expected_text(kind, expected) +
                   "\nActual: no child process could be started (" + strerror(fork_error) + ")\n\n";
        return test_t::report_check(false, file, line, func, message);
    }
    const test_t::survive::DeathEnd end = test_t::survive::wait_death_child(pid);
    const bool timed_out = end.timed_out;
    const double limit = end.limit;
    const int status = end.status;
    const std::string &err = end.err;
    // Stays false for a timeout and for a lost status, whatever the kind.
    bool passed = false;
    std::string actual;
    // Tested before the status, which after the kill reads as a death by SIGKILL and would satisfy
    // kind 2.
    if (timed_out) {
        char text[64];
        snprintf(text, sizeof text, "%g", limit);
        actual = std::string("did not end within ") + text + " s (killed)";
    } else if (end.lost) {
        actual = "ended, but another waiter took its status";
    } else if (WIFEXITED(status)) {
        actual = "exited with status " + std::to_string(WEXITSTATUS(status));
        // With kind 0 and expected 3, only status 3 passes; with kind 2, status 1 passes and 0
        // does not; kind 1 fails on any exit.
        passed = kind == 0 ? WEXITSTATUS(status) == expected : kind == 2 && WEXITSTATUS(status) != 0;
    } else if (WIFSIGNALED(status)) {
        actual = "died by " + signal_name(WTERMSIG(status));
        passed = kind == 1 ? WTERMSIG(status) == expected : kind == 2;
    }
    message += "Expected: " + expected_text(kind, expected) + "\nActual: " + actual + "\n";
    if (!err.empty()) message += "Standard error:\n" + first_lines(err, 5);
    // The child's last line may lack its newline; adding it keeps the closing blank line of the
    // message intact.
    if (!message.empty() && message.back() != '\n') message += '\n';
    message += "\n";
    return test_t::report_check(passed, file, line, func, message);
}
