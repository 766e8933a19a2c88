// The report of a run that ends abnormally: a fatal signal in a body, a
// body that ends the program (exit, or pthread_exit on the main thread),
// SIGTERM/SIGINT from outside, a test over its --timeout. What the run has
// printed reaches its destinations, one line names the test(s) (under
// --tap: a "not ok" line each, the plan and "Bail out!"), the JUnit file is
// written, and the program ends as it was going to.
//
// The handler writes with write(2) from buffers the framework owns (the
// published part of each slot's log, the stdio buffers of the report's
// streams) and allocates nothing; one thread at a time gets in.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cxxabi.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <typeinfo>

#include "check/counting.h"
#include "check/forms.h"
#include "core/descriptors.h"
#include "core/options.h"
#include "core/run_control.h"
#include "core/run_table.h"
#include "report/console.h"
#include "report/decimal.h"
#include "report/events.h"
#include "report/junit.h"
#include "report/sink.h"
#include "report/slot_log.h"
#include "report/tap.h"
#include "run/parallel/state.h"
#include "run/parallel/tables.h"
#include "run/runner.h"
#include "survive/dispositions.h"
#include "survive/survive.h"
#include "test_t_api.h"

namespace test_t {
namespace survive {
namespace {

constexpr int handled_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGINT};
struct sigaction previous_actions[sizeof handled_signals / sizeof handled_signals[0]];
struct sigaction previous_xfsz;

// The dispositions a test finds: the run's own handlers, SIGXFSZ ignored
// and SIGCHLD as the program set it before the run.
constexpr int kept_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
                                SIGTERM, SIGINT,  SIGXFSZ, SIGCHLD};
struct sigaction kept_actions[sizeof kept_signals / sizeof kept_signals[0]];
// The count of disposition changes when the run last looked at them.
std::atomic<uint64_t> changes_looked_at{~uint64_t{0}};

std::atomic<bool> armed{false};
pid_t run_pid = 0;
// The thread (its kernel id) inside deliver(), or 0.
std::atomic<long> owner{0};
// A body ended its thread on the main thread: the exit path says so.
std::atomic<bool> main_thread_exited{false};

// What each slot is running (index 0 in a sequential run, the slot in a
// parallel one) and since when.
// One cache line per slot: each worker writes its own at every test.
struct alignas(64) Busy {
    std::atomic<Entry *> entry{nullptr};
    std::atomic<int64_t> since_ns{0};
};
Busy *busy = nullptr;
size_t busy_size = 0;

int64_t clock_ns() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

size_t busy_index(int64_t slot) { return slot < 0 ? 0 : static_cast<size_t>(slot); }

struct Survivor final : Listener {
    void test_started(const TestStarted &e) override {
        if (e.entry != nullptr) e.entry->error.clear();
        const size_t i = busy_index(e.slot);
        if (busy == nullptr || i >= busy_size || e.entry == nullptr) return;
        if (timeout_seconds > 0) busy[i].since_ns.store(clock_ns(), std::memory_order_relaxed);
        busy[i].entry.store(e.entry, std::memory_order_release);
    }
    void test_ended(const TestEnded &e) override {
        const size_t i = busy_index(e.slot);
        if (busy != nullptr && i < busy_size) busy[i].entry.store(nullptr, std::memory_order_release);
    }
};
Survivor survivor;
bool survivor_added = false;

constexpr size_t max_children = 1024;
std::atomic<int> children[max_children];

void kill_children() {
    for (std::atomic<int> &child : children) {
        const int pid = child.load(std::memory_order_acquire);
        if (pid > 0) {
            kill(-pid, SIGKILL);  // an isolated test's group
            kill(pid, SIGKILL);
        }
    }
}

// ---- the abnormal end's writer ----

enum class Kind { crash, interrupted, exited, timeout };

struct Named {
    Entry *entry;
    size_t slot;  // busy index, or busy_size when not found
};
constexpr size_t max_named = 256;
Named named[max_named];
size_t named_count = 0;
junit::AbnormalCase abnormal[max_named];
// The end is the framework's: memory ran out.
bool out_of_memory_end = false;

// The lines of the end (under -q with the held lines of their tests).
char line[256 * 1024];
size_t line_size = 0;
char detail[128];  // "SIGSEGV (Segmentation fault)", "exit status 3", "after 2 s"
char junit_message[160];

void put(const char *text, size_t n) {
    const size_t room = sizeof line - 1 - line_size;
    const size_t piece = n < room ? n : room;
    memcpy(line + line_size, text, piece);
    line_size += piece;
}

void put(const char *text) { put(text, strlen(text)); }

void put_number(long value) {
    char text[max_decimal_size + 1];
    text[decimal_text(static_cast<int64_t>(value), text)] = '\0';
    put(text);
}

const char *word_of(Kind kind) {
    switch (kind) {
        case Kind::crash: return "CRASH";
        case Kind::interrupted: return "INTERRUPTED";
        case Kind::exited: return "EXIT";
        case Kind::timeout: return "TIMEOUT";
    }
    return "CRASH";
}

// The lines of the named tests that ran on `slot` (all of them when
// `slot` is busy_size + 1), in `line`.
void compose_lines(Kind kind, size_t slot) {
    line_size = 0;
    for (size_t k = 0; k < named_count; ++k) {
        if (slot != busy_size + 1 && named[k].slot != slot) continue;
        // What --quiet held of the test: its lines so far, as far as they
        // leave room for the ending lines of this test and the ones after it.
        const bool parallel = parallel_run_active.load(std::memory_order_acquire);
        const size_t ending_room = (named_count - k) * 1024;
        const size_t room = sizeof line - 1 - line_size;
        if (named[k].slot < busy_size && room > ending_room) {
            size_t held = copy_held_lines(parallel ? static_cast<int64_t>(named[k].slot) : -1,
                                          line + line_size, room - ending_room);
            // Cut short: whole lines only.
            if (held == room - ending_room)
                while (held > 0 && line[line_size + held - 1] != '\n') --held;
            line_size += held;
        }
        if (!test_t_unicolour) put("\033[0;31m");
        put("===== ");
        put(word_of(kind));
        if (!test_t_unicolour) put("\033[0m");
        put(" ");
        put(named[k].entry->node->label);
        put(" ");
        put(detail);
        put("\n");
    }
}

// Under -o: each slot's log to standard output, the save file and its
// own file, in slot order, each followed by the lines of its named tests.
void deliver_ordered(Kind kind) {
    write_stream_buffer(stdout, STDOUT_FILENO, false);
    int save = -1;
    if (test_t_savelog != nullptr) save = open_private(test_t_savelog, O_WRONLY | O_CREAT | O_TRUNC);
    bool save_complete = test_t_savelog == nullptr || save >= 0;
    const int64_t n = test_t_parallel_nb;
    for (int64_t i = 0; i <= n; ++i) {
        SlotLog &log = slot_logs[i];
        size_t read_to = 0;
        visit_slot_log_abnormally(log, read_to, [&](const char *data, size_t size) {
            write_all(STDOUT_FILENO, data, size);
            if (save >= 0 && !write_all(save, data, size)) save_complete = false;
        });
        compose_lines(kind, static_cast<size_t>(i));
        if (line_size > 0) {
            write_all(STDOUT_FILENO, line, line_size);
            if (save >= 0 && !write_all(save, line, line_size)) save_complete = false;
        }
        finish_slot_log_abnormally(log, read_to, line, line_size);
    }
    // Tests found on no slot.
    line_size = 0;
    for (size_t k = 0; k < named_count; ++k)
        if (named[k].slot > static_cast<size_t>(n)) compose_lines(kind, named[k].slot);
    if (line_size > 0) write_all(STDOUT_FILENO, line, line_size);
    if (save >= 0) close(save);
    if (test_t_removelog && save_complete && test_t_log_name_file_thrd != nullptr) {
        // Twice: a worker may have been opening its log meanwhile.
        for (int pass = 0; pass < 2; ++pass) {
            for (int64_t i = 0; i <= n; ++i)
                // By name: a log being opened is not marked created yet.
                if (test_t_log_name_file_thrd[i][0] != '\0') unlink(test_t_log_name_file_thrd[i]);
            struct timespec pause_for{0, 20000000};
            if (pass == 0) nanosleep(&pause_for, nullptr);
        }
    }
}

// Under --tap: the named tests end the stream, the reason says what
// happened ("CRASH TEST(parse): test N° 3| SIGSEGV (Segmentation fault)").
Entry *tap_named[max_named];
Entry *tap_others[max_named];
void deliver_tap(Kind kind) {
    line_size = 0;
    put(word_of(kind));
    if (named_count == 1) {
        put(" ");
        put(named[0].entry->node->label);
    }
    put(" ");
    put(detail[0] != '\0' ? detail : "the body ended the main thread (pthread_exit)");
    line[line_size] = '\0';
    for (size_t k = 0; k < named_count; ++k) tap_named[k] = named[k].entry;
    // The tests under way on other threads, which get no verdict.
    size_t others = 0;
    for (size_t i = 0; i < busy_size && others < max_named; ++i) {
        Entry *entry = busy[i].entry.load(std::memory_order_acquire);
        bool named_here = entry == nullptr;
        for (size_t k = 0; k < named_count && !named_here; ++k) named_here = named[k].entry == entry;
        if (!named_here) tap_others[others++] = entry;
    }
    tap_report::end_abnormally(tap_named, named_count, tap_others, others, word_of(kind), detail,
                               line);
}

// The named tests' records: how they ended, and their real duration.
void record_endings(Kind kind) {
    const Ending ending = kind == Kind::crash       ? Ending::crashed
                          : kind == Kind::exited    ? Ending::exited
                          : kind == Kind::timeout   ? Ending::timed_out
                                                    : Ending::interrupted;
    struct timespec at;
    clock_gettime(CLOCK_REALTIME, &at);
    for (size_t k = 0; k < named_count; ++k) {
        Entry &entry = *named[k].entry;
        entry.ending = ending;
        entry.verdict = failed_verdict(ending);
        entry.seconds = diff_timespec_seconds(at, entry.started);
    }
}

void deliver(Kind kind) {
    kill_children();
    record_endings(kind);
    freeze_outputs();
    const bool parallel = parallel_run_active.load(std::memory_order_acquire);
    if (tap) {
        deliver_tap(kind);
    } else if (parallel && test_t_ordered && slot_logs != nullptr) {
        deliver_ordered(kind);
    } else {
        if (parallel)
            write_pending_worker_output();
        else
            write_stream_buffer(stdout, STDOUT_FILENO, false);
        compose_lines(kind, busy_size + 1);
        write_all(STDOUT_FILENO, line, line_size);
    }
    const char *type = kind == Kind::exited    ? "exit"
                       : kind == Kind::timeout ? "timeout"
                       : out_of_memory_end     ? "out-of-memory"
                                               : nullptr;
    if (type == nullptr) {
        // The signal's name, the first word of the detail.
        size_t k = 0;
        while (detail[k] != '\0' && detail[k] != ' ' && k + 1 < sizeof junit_message) {
            junit_message[k] = detail[k];
            ++k;
        }
        junit_message[k] = '\0';
        type = junit_message;
    }
    for (size_t k = 0; k < named_count; ++k)
        abnormal[k] = junit::AbnormalCase{named[k].entry->number, type, detail};
    junit::write_abnormally(abnormal, named_count);
}

// Names the calling thread's test when it runs one, else every busy one.
void name_tests(bool every_busy) {
    named_count = 0;
    Entry *own = running_entry;
    for (size_t i = 0; i < busy_size && named_count < max_named; ++i) {
        Entry *entry = busy[i].entry.load(std::memory_order_acquire);
        if (entry == nullptr) continue;
        if (!every_busy && own != nullptr && entry != own) continue;
        named[named_count++] = Named{entry, i};
    }
    if (!every_busy && own != nullptr && named_count == 0)
        named[named_count++] = Named{own, busy_size};
}

// The calling thread's test when it is no longer busy but its end is
// under way (its end event reached some reporters, not all): it ends as
// the named ones do, in every report.
void name_own_ending_test() {
    Entry *own = running_entry;
    if (own == nullptr || named_count >= max_named) return;
    for (size_t k = 0; k < named_count; ++k)
        if (named[k].entry == own) return;
    const int64_t slot = parallel_run_active.load(std::memory_order_acquire) ? calling_slot() : -1;
    const size_t i = busy_index(slot);
    named[named_count++] = Named{own, i < busy_size ? i : busy_size};
}

long thread_kernel_id() { return static_cast<long>(syscall(SYS_gettid)); }

// Lets one thread in; a thread that faults inside ends the program at
// once, any other waits here for ever.
bool enter() {
    long expected = 0;
    const long self = thread_kernel_id();
    if (owner.compare_exchange_strong(expected, self)) return true;
    if (expected == self) return false;
    for (;;) pause();
}

[[noreturn]] void die_by(int signal) {
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
}

void set_detail(const char *text) {
    size_t n = strlen(text);
    if (n >= sizeof detail) n = sizeof detail - 1;
    memcpy(detail, text, n);
    detail[n] = '\0';
}

void on_signal(int signal, siginfo_t *, void *) {
    if (in_child) end_descendants();
    if (!armed.load() || in_child || stray_process || !enter()) die_by(signal);
    const bool fatal = signal != SIGTERM && signal != SIGINT;
    set_detail(signal_text(signal));
    name_tests(!fatal);
    deliver(fatal ? Kind::crash : Kind::interrupted);
    die_by(signal);
}

// Whether a test body is under way: an exit meanwhile is the body's.
bool test_under_way() {
    if (running_entry != nullptr) return true;
    for (size_t i = 0; i < busy_size; ++i)
        if (busy[i].entry.load(std::memory_order_acquire) != nullptr) return true;
    return false;
}

void on_program_exit(int status, void *) {
    if (in_child || stray_process) return child_exiting(status);
    if (!armed.load() || getpid() != run_pid) return;
    const bool thread_exit = main_thread_exited.load();
    // An exit outside any body (an option value refused as the run starts,
    // say) is the program's own.
    if (!thread_exit && !test_under_way()) return;
    if (!enter()) return;
    if (thread_exit) {
        named_count = 0;
        detail[0] = '\0';
    } else {
        line_size = 0;
        put("exit status ");
        put_number(status);
        line[line_size] = '\0';
        set_detail(line);
        name_tests(false);
    }
    deliver(Kind::exited);
    // A body that ends the program is a failure under -e, whatever status
    // it gave; the run's memory and threads are left as they are.
    _exit(exit_status ? 1 : status);
}

// ---- --timeout without --isolate: a watchdog thread ----

std::atomic<bool> watchdog_stop{false};
bool watchdog_started = false;
pthread_t watchdog;

void *watch(void *) {
    const int64_t limit = static_cast<int64_t>(timeout_seconds * 1e9);
    const int64_t step = limit / 4 < 20000000 ? (limit / 4 > 0 ? limit / 4 : 1) : 20000000;
    while (!watchdog_stop.load(std::memory_order_acquire)) {
        struct timespec pause_for{0, static_cast<long>(step)};
        nanosleep(&pause_for, nullptr);
        const int64_t now_ns = clock_ns();
        for (size_t i = 0; i < busy_size; ++i) {
            Entry *entry = busy[i].entry.load(std::memory_order_acquire);
            if (entry == nullptr) continue;
            if (now_ns - busy[i].since_ns.load(std::memory_order_relaxed) < limit) continue;
            if (!armed.load() || !enter()) return nullptr;
            line_size = 0;
            put("after ");
            put(timeout_text != nullptr ? timeout_text : "?");
            put(" s");
            line[line_size] = '\0';
            set_detail(line);
            named_count = 0;
            named[named_count++] = Named{entry, i};
            deliver(Kind::timeout);
            _exit(1);  // the test still runs: the run cannot go on safely
        }
    }
    return nullptr;
}

// ---- memory that runs out ----

void say(const char *text) { write_all(STDERR_FILENO, text, strlen(text)); }

// A std::bad_alloc that no code of the framework caught: the run cannot
// go on (the state it was changing is half changed), but its report can
// be delivered, since that allocates nothing. Another exception takes
// the way it took before.
std::terminate_handler previous_terminate = nullptr;
bool terminate_watched = false;

bool bad_alloc_under_way() {
    const std::type_info *type = abi::__cxa_current_exception_type();
    return type != nullptr &&
           (*type == typeid(std::bad_alloc) || *type == typeid(std::bad_array_new_length));
}

[[noreturn]] void on_terminate() {
    if (bad_alloc_under_way()) out_of_memory("std::bad_alloc");
    if (previous_terminate != nullptr) previous_terminate();
    abort();
}

// ---- alternate signal stacks ----

constexpr size_t alt_stack_size = 256 * 1024;
thread_local void *alt_stack = nullptr;

}  // namespace

const char *signal_text(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV (Segmentation fault)";
        case SIGBUS: return "SIGBUS (Bus error)";
        case SIGFPE: return "SIGFPE (Floating point exception)";
        case SIGILL: return "SIGILL (Illegal instruction)";
        case SIGABRT: return "SIGABRT (Aborted)";
        case SIGTERM: return "SIGTERM (Terminated)";
        case SIGINT: return "SIGINT (Interrupt)";
        case SIGKILL: return "SIGKILL (Killed)";
        case SIGPIPE: return "SIGPIPE (Broken pipe)";
        case SIGALRM: return "SIGALRM (Alarm clock)";
        case SIGQUIT: return "SIGQUIT (Quit)";
        case SIGTRAP: return "SIGTRAP (Trace/breakpoint trap)";
        case SIGSYS: return "SIGSYS (Bad system call)";
        case SIGUSR1: return "SIGUSR1 (User defined signal 1)";
        case SIGUSR2: return "SIGUSR2 (User defined signal 2)";
        case SIGXCPU: return "SIGXCPU (CPU time limit exceeded)";
        case SIGXFSZ: return "SIGXFSZ (File size limit exceeded)";
        case SIGHUP: return "SIGHUP (Hangup)";
        default: return "signal (unknown)";
    }
}

void watch_memory() {
    if (terminate_watched) return;
    terminate_watched = true;
    previous_terminate = std::set_terminate(on_terminate);
}

void out_of_memory(const char *what) {
    if (in_child || stray_process) {
        // The test's own process: its parent reports the test's end.
        say("test_t: out of memory (");
        say(what);
        say(") in a test's process\n");
        die_by(SIGABRT);
    }
    if (!armed.load() || getpid() != run_pid) {
        say("test_t: out of memory (");
        say(what);
        say(")\n");
        write_stream_buffer(stdout, STDOUT_FILENO, false);
        _exit(1);
    }
    // A second thread out of memory waits for the first one's end.
    if (!enter()) _exit(1);
    say("test_t: out of memory (");
    say(what);
    say("); the run ends with its report so far\n");
    out_of_memory_end = true;
    set_detail("out of memory");
    name_tests(true);
    name_own_ending_test();
    deliver(Kind::interrupted);
    _exit(1);
}

void note_child(int pid) {
    for (std::atomic<int> &child : children) {
        int expected = 0;
        if (child.compare_exchange_strong(expected, pid)) return;
    }
}

void forget_child(int pid) {
    for (std::atomic<int> &child : children) {
        int expected = pid;
        if (child.compare_exchange_strong(expected, 0)) return;
    }
}

void arm_thread() {
    if (alt_stack != nullptr) return;
    alt_stack = malloc(alt_stack_size);
    if (alt_stack == nullptr) return;
    stack_t stack{};
    stack.ss_sp = alt_stack;
    stack.ss_size = alt_stack_size;
    if (sigaltstack(&stack, nullptr) != 0) {
        free(alt_stack);
        alt_stack = nullptr;
    }
}

void disarm_thread() {
    if (alt_stack == nullptr) return;
    stack_t stack{};
    stack.ss_flags = SS_DISABLE;
    sigaltstack(&stack, nullptr);
    free(alt_stack);
    alt_stack = nullptr;
}

void arm(const char *) {
    if (in_child || armed.load()) return;
    run_pid = getpid();
    // A worker count too large for the run's tables is refused later; the
    // busy table is bounded and its allocation never throws.
    const int64_t workers = test_t_is_parallel_nb && test_t_parallel_nb > 0 ? test_t_parallel_nb : 1;
    const size_t slots = static_cast<size_t>(workers < 65536 ? workers : 65536) + 1;
    if (busy == nullptr || busy_size < slots) {
        delete[] busy;
        busy = new (std::nothrow) Busy[slots];
        busy_size = busy != nullptr ? slots : 0;
    }
    if (!survivor_added) survivor_added = add_listener(&survivor);
    watch_forks();
    arm_thread();
    struct sigaction action{};
    action.sa_sigaction = on_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigfillset(&action.sa_mask);
    for (size_t k = 0; k < sizeof handled_signals / sizeof handled_signals[0]; ++k)
        sigaction(handled_signals[k], &action, &previous_actions[k]);
    // A file over the size limit is an unwritable file, not the end.
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous_xfsz);
    static bool exit_hook = false;
    if (!exit_hook) exit_hook = on_exit(on_program_exit, nullptr) == 0;
    for (size_t k = 0; k < sizeof kept_signals / sizeof kept_signals[0]; ++k)
        sigaction(kept_signals[k], nullptr, &kept_actions[k]);
    // What is installed now is what the tests are to find.
    changes_looked_at.store(disposition_changes(), std::memory_order_release);
    owner.store(0);
    armed.store(true);
    if (timeout_seconds > 0 && !isolate) {
        watchdog_stop.store(false);
        watchdog_started = pthread_create(&watchdog, nullptr, watch, nullptr) == 0;
        if (!watchdog_started)
            fprintf(stderr, "test_t: cannot start the --timeout watchdog: %s; tests run without a time limit\n",
                    strerror(errno));
    }
}

void disarm() {
    if (in_child || !armed.load()) return;
    if (watchdog_started) {
        watchdog_stop.store(true, std::memory_order_release);
        pthread_join(watchdog, nullptr);
        watchdog_started = false;
    }
    armed.store(false);
    for (size_t k = 0; k < sizeof handled_signals / sizeof handled_signals[0]; ++k)
        sigaction(handled_signals[k], &previous_actions[k], nullptr);
    sigaction(SIGXFSZ, &previous_xfsz, nullptr);
    disarm_thread();
}

void restore_dispositions() {
    if (in_child || !armed.load(std::memory_order_relaxed)) return;
    // Nine system calls took half the time of an empty test: they are made
    // only when a disposition was asked to change since the last look, and
    // every `full_look_every` tests of a thread whatever was asked (a body
    // may have made the system call itself).
    constexpr unsigned full_look_every = 256;
    static thread_local unsigned tests_since_look = 0;
    const uint64_t changes = disposition_changes();
    if (changes == changes_looked_at.load(std::memory_order_acquire) &&
        ++tests_since_look < full_look_every)
        return;
    tests_since_look = 0;
    for (size_t k = 0; k < sizeof kept_signals / sizeof kept_signals[0]; ++k) {
        const struct sigaction &kept = kept_actions[k];
        struct sigaction now;
        if (uncounted_sigaction(kept_signals[k], nullptr, &now) != 0) continue;
        if (now.sa_sigaction != kept.sa_sigaction || now.sa_flags != kept.sa_flags)
            uncounted_sigaction(kept_signals[k], &kept, nullptr);
    }
    // A change asked for while this looked is looked at next time.
    changes_looked_at.store(changes, std::memory_order_release);
}

int64_t clock_ms() { return clock_ns() / 1000000; }

void enter_child(Entry *entry) {
    in_child = true;
    // A death form's child is the framework's: its reporters run.
    if (stray_process) {
        stray_process = false;
        divert_events(nullptr);
    }
    running_entry = entry;
    // The handlers stay: in a child they die by the signal's default
    // action at once, which spares a system call per signal in every
    // child. Only the ignored SIGXFSZ, which an exec would keep, goes.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGXFSZ, &dfl, nullptr);
}

void thread_exited_in_body() {
    // The thread ends: its alternate signal stack is uninstalled and freed
    // first, since the end of a thread under a sanitizer unmaps whatever
    // stack is installed then as its own.
    disarm_thread();
    Entry *entry = running_entry;
    if (entry == nullptr) return;
    const char *label = entry->node->label;
    const bool parallel = parallel_run_active.load(std::memory_order_acquire);
    const int64_t slot = parallel ? calling_slot() : -1;
    static const char message[] = "the body ended its thread (pthread_exit)";
    keep_failure(message);
    entry->ending = Ending::exited;
    emit_test_aborted(TestAborted{entry, label, slot, Ending::exited, message});
    count_check(false);
    const struct timespec end = now();
    const uint64_t passed = passed_counter(*entry);
    const uint64_t failed = failed_counter(*entry);
    book_verdict(entry, label, slot, passed, failed, entry->started, end);
    end_entry_run(*entry);
    running_entry = nullptr;
    if (parallel) {
        publish_worker_output();
    } else {
        // The main thread ends: the exit path delivers the report so far.
        main_thread_exited.store(true);
    }
}

}  // namespace survive
}  // namespace test_t
