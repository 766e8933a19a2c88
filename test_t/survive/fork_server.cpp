// The fork server of a worker thread (fork_server.h): the worker sends it
// one order per test on a socket; the server forks the test's child,
// answers with its pid, reaps it and answers with its wait status.
#include "survive/fork_server.h"

#include "core/descriptors.h"

#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "core/run_table.h"
#include "core/thread_owned.h"
#include "report/slot_log.h"
#include "run/parallel/state.h"
#include "survive/survive.h"
#include "test_t_api.h"

namespace test_t {
namespace survive {
namespace {

// An order: the test's part of its entry that its child reads (the run
// table and the run list are kept out of forked processes, so the server
// rebuilds the entry), then its label and name. A null body ends the
// server.
struct Order {
    void (*body)(void);
    uint64_t number;
    uint64_t run_serial;
    uint64_t row;
    const char *file;
    const char *rows;
    int32_t line;
    uint32_t serial;
    uint32_t label_size;
    uint32_t name_size;
};

enum class Say : int32_t { forked, ended };
struct Reply {
    Say say;
    int32_t value;  // the pid (or -errno), then the wait status
};

bool receive(int fd, void *data, size_t size) {
    char *at = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = recv(fd, at, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The descriptors that go with an order: the ends of the test's output
// pipe.
struct Passed {
    int fds[2];
};
union PassedControl {
    cmsghdr head;
    char space[CMSG_SPACE(sizeof(Passed))];
};

// The order's head and, with its first byte, the descriptors; -1 in
// `passed` when none came.
bool receive_order(int fd, void *data, size_t size, Passed &passed) {
    passed = Passed{{-1, -1}};
    PassedControl control;
    iovec piece{data, size};
    msghdr message{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    message.msg_control = control.space;
    message.msg_controllen = sizeof control.space;
    ssize_t n;
    do n = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
            c->cmsg_len == CMSG_LEN(sizeof(Passed)))
            memcpy(&passed, CMSG_DATA(c), sizeof passed);
    return receive(fd, static_cast<char *>(data) + n, size - static_cast<size_t>(n));
}

// `passed`, when not null, goes with the first byte.
bool send_all(int fd, iovec *pieces, int count, const Passed *passed = nullptr) {
    PassedControl control;
    while (count > 0) {
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = static_cast<size_t>(count);
        if (passed != nullptr) {
            message.msg_control = control.space;
            message.msg_controllen = sizeof control.space;
            cmsghdr *c = CMSG_FIRSTHDR(&message);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(Passed));
            memcpy(CMSG_DATA(c), passed, sizeof *passed);
        }
        const ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        passed = nullptr;  // sent
        skip_written(pieces, count, static_cast<size_t>(n));
    }
    return true;
}

bool say(int fd, Say what, int32_t value) {
    Reply reply{what, value};
    iovec piece{&reply, sizeof reply};
    return send_all(fd, &piece, 1);
}

// ---- the server's process ----

// The entry a child counts into, with its node and label.
struct ChildEntry {
    Entry entry;
    test_t_func_node node{};
    std::string label;
};

[[noreturn]] void serve(int link, pid_t parent) {
    // It ends when it is told to, or with the run, killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != parent) _exit(0);
    // The run's signal handlers end it by the signal's default action.
    in_child = true;
    // An interrupt of the run is the parent's to handle: the server stays
    // until the worker ends it. Its children get the worker's mask back.
    sigset_t interrupts, worker_mask;
    sigemptyset(&interrupts);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&interrupts, signal);
    pthread_sigmask(SIG_BLOCK, &interrupts, &worker_mask);
    // The server reaps its children: an ignored SIGCHLD would reap them
    // first and lose their status. A child gets the worker's disposition.
    KeptSigchld sigchld;
    sigchld.take();
    // What the parent had buffered is the parent's to write; forgotten
    // once here, each child finds nothing to forget.
    forget_inherited_output();
    ChildEntry *const child = new ChildEntry;
    for (;;) {
        Order order;
        Passed output;
        if (!receive_order(link, &order, sizeof order, output) || order.body == nullptr) _exit(0);
        child->label.resize(order.label_size);
        child->entry.name.resize(order.name_size);
        if (!receive(link, &child->label[0], order.label_size) ||
            !receive(link, &child->entry.name[0], order.name_size))
            _exit(0);
        child->node.label = &child->label[0];
        child->node.func = order.body;
        child->entry.node = &child->node;
        child->entry.number = order.number;
        child->entry.run_serial = order.run_serial;
        child->entry.row = order.row;
        child->entry.file = order.file;
        child->entry.rows = order.rows;
        child->entry.line = order.line;
        const pid_t pid = framework_fork();
        if (pid == 0) {
            close(link);
            pthread_sigmask(SIG_SETMASK, &worker_mask, nullptr);
            sigchld.give_back();
            run_test_child(order.body, child->entry, order.serial, output.fds[0], output.fds[1]);
        }
        // The pipe is the child's and the worker's.
        for (int fd : output.fds)
            if (fd >= 0) close(fd);
        if (!say(link, Say::forked, pid > 0 ? pid : -errno)) _exit(0);
        if (pid < 0) continue;
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
            if (errno == EINTR) continue;
            status = W_EXITCODE(127, 0);  // the child cannot be waited for
            break;
        }
        if (!say(link, Say::ended, status)) _exit(0);
    }
}

// ---- the worker's side ----

}  // namespace

void KeptSigchld::take() {
    if (sigaction(SIGCHLD, nullptr, &action) != 0) return;
    if (action.sa_handler != SIG_IGN && (action.sa_flags & SA_NOCLDWAIT) == 0) return;
    struct sigaction reaping{};
    reaping.sa_handler = SIG_DFL;
    sigemptyset(&reaping.sa_mask);
    taken = sigaction(SIGCHLD, &reaping, nullptr) == 0;
}

void KeptSigchld::give_back() {
    // Read only, when nothing was taken: workers share the sequential one.
    if (!taken) return;
    sigaction(SIGCHLD, &action, nullptr);
    taken = false;
}

namespace {

void close_earlier(int64_t slot);

struct Server {
    pid_t pid = -1;
    int link = -1;
    bool unusable = false;  // none could be had, or it ended
    ~Server() { stop(); }

    // The server of `slot`, which talks through the slot's channel.
    bool start(int64_t slot) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
        const pid_t parent = getpid();
        const pid_t forked = framework_fork();
        if (forked == 0) {
            close(ends[0]);
            close_earlier(slot);
            use_worker_channel(slot);
            current_slot = slot;
            serve(ends[1], parent);
        }
        close(ends[1]);
        if (forked < 0) {
            close(ends[0]);
            return false;
        }
        pid = forked;
        link = ends[0];
        return true;
    }

    void stop() {
        unusable = false;
        if (pid < 0) return;
        Order end{};
        iovec piece{&end, sizeof end};
        send_all(link, &piece, 1);
        close(link);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        link = -1;
    }

    // A server that does not answer is ended, and not used again.
    void lost() {
        kill(pid, SIGKILL);
        stop();
        unusable = true;
    }
};
thread_local ThreadOwned<Server> owned_server;
Server &server() { return *owned_server; }

// The server the main thread started for each slot, until its worker
// takes it.
Server *prepared = nullptr;
int64_t prepared_count = 0;

// In a new server: its links to the servers forked before it go.
void close_earlier(int64_t slot) {
    for (int64_t k = 0; k < slot; ++k) {
        if (prepared[k].link >= 0) close(prepared[k].link);
        prepared[k].pid = -1;
    }
}

}  // namespace

void start_servers(int64_t workers) {
    stop_servers();
    prepared = new (std::nothrow) Server[static_cast<size_t>(workers)];
    if (prepared == nullptr) return;
    prepared_count = workers;
    make_worker_channels(workers);
    for (int64_t slot = 0; slot < workers; ++slot)
        if (open_worker_channel(slot)) prepared[slot].start(slot);
}

bool take_server(int64_t slot) {
    if (server().pid >= 0) return true;
    if (server().unusable) return false;
    // Taken once: a server that ends is not replaced.
    server().unusable = true;
    if (slot >= prepared_count || prepared[slot].pid < 0) return false;
    Server &own = prepared[slot];
    use_worker_channel(slot);
    server().pid = own.pid;
    server().link = own.link;
    server().unusable = false;
    own.pid = -1;
    own.link = -1;
    return true;
}

void stop_servers() {
    delete[] prepared;  // each stops its server
    prepared = nullptr;
    prepared_count = 0;
    release_worker_channels();
}

bool serve_test(const Entry &entry, void (*body)(void), uint32_t serial, int output_read,
                int output_write, pid_t &pid) {
    if (server().pid < 0) return false;
    const char *label = entry.node->label;
    Order order{body,
                entry.number,
                __atomic_load_n(&entry.run_serial, __ATOMIC_ACQUIRE),
                entry.row,
                entry.file,
                entry.rows,
                entry.line,
                serial,
                static_cast<uint32_t>(strlen(label)),
                static_cast<uint32_t>(entry.name.size())};
    iovec pieces[3] = {{&order, sizeof order},
                       {const_cast<char *>(label), order.label_size},
                       {const_cast<char *>(entry.name.data()), order.name_size}};
    const Passed output{{output_read, output_write}};
    Reply reply;
    if (!send_all(server().link, pieces, 3, &output) || !receive(server().link, &reply, sizeof reply) ||
        reply.say != Say::forked) {
        server().lost();
        return false;
    }
    pid = reply.value > 0 ? reply.value : -1;
    if (reply.value <= 0) errno = -reply.value;
    return true;
}

int served_end() { return server().link; }

bool served_status(pid_t pid, int &status) {
    Reply reply;
    if (receive(server().link, &reply, sizeof reply) && reply.say == Say::ended) {
        status = reply.value;
        return true;
    }
    // The server is gone: nothing is left to reap the child, which ends.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    server().lost();
    status = W_EXITCODE(0, SIGKILL);
    return false;
}

void stop_server() {
    server().stop();
    use_worker_channel(-1);
}

}  // namespace survive
}  // namespace test_t
