// An isolated test's standard output, from the child's descriptor 1 to
// the parent's listeners. A pipe, not a file in memory: the child's writes
// and the parent's reads then cost a copy each, with no page of a file
// allocated, accounted and punched out again for every 4 KiB.
#include "survive/child_output.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <new>

#include "core/descriptors.h"
#include "report/events.h"

namespace test_t {
namespace survive {

// What the parent has taken from the pipe, and a sequence number that is
// odd while it reads: a count read between two equal even numbers, with
// what the pipe held then, is what was written by then.
struct ChildOutput::Shared {
    std::atomic<uint64_t> sequence;
    std::atomic<uint64_t> taken;
    std::atomic<uint64_t> held_after;  // the child's hold_after
};

namespace {
constexpr uint64_t no_hold = UINT64_MAX;
}  // namespace

namespace {

// A pipe that the child writes to holds as much as a user may ask for
// without privileges (the child waits for the parent less often); the
// parent reads it whole. Only those: most tests print nothing.
constexpr int pipe_size = 1024 * 1024;
constexpr size_t buffer_size = 1024 * 1024;
// Without a buffer of that size, a small one: the output still goes on.
constexpr size_t small_buffer_size = 16 * 1024;
constexpr size_t page_size = 4096;

}  // namespace

ChildOutput::~ChildOutput() {
    close_pipe();
    if (buffer_ != nullptr) {
        if (capacity_ == buffer_size) munmap(buffer_, buffer_size);
        else delete[] buffer_;
    }
    if (shared_ != nullptr) munmap(shared_, page_size);
}

// Mapped apart and left out of the children: the parent's writes to it
// while a child runs then copy no page the child shares.
bool ChildOutput::make_buffer() {
    void *mapped = mmap(nullptr, buffer_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED) {
        madvise(mapped, buffer_size, MADV_DONTFORK);
        buffer_ = static_cast<char *>(mapped);
        capacity_ = buffer_size;
        return true;
    }
    buffer_ = new (std::nothrow) char[small_buffer_size];
    capacity_ = buffer_ != nullptr ? small_buffer_size : 0;
    return buffer_ != nullptr;
}

const char *ChildOutput::open_for_test() {
    if (shared_ == nullptr) {
        void *mapped = mmap(nullptr, page_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return "mmap";
        shared_ = new (mapped) Shared{{0}, {0}, {no_hold}};
    }
    if (buffer_ == nullptr && !make_buffer()) return "malloc";
    close_pipe();
    int ends[2];
    if (!open_private_pipe(ends)) return "pipe";
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    read_end_ = ends[0];
    write_end_ = ends[1];
    begin_ = end_ = scanned_ = 0;
    taken_ = relayed_ = 0;
    enlarged_ = false;
    shared_->taken.store(0, std::memory_order_relaxed);
    shared_->held_after.store(no_hold, std::memory_order_relaxed);
    shared_->sequence.store(0, std::memory_order_release);
    return nullptr;
}

void ChildOutput::use_pipe(int read_end, int write_end) {
    close_pipe();
    read_end_ = read_end;
    write_end_ = write_end;
}

void ChildOutput::close_pipe() {
    for (int *end : {&read_end_, &write_end_}) {
        if (*end >= 0) close(*end);
        *end = -1;
    }
}

uint64_t ChildOutput::written() const {
    // A parent that died while it read leaves the number odd: the child
    // does not wait for it for ever.
    constexpr int patience = 100000;
    for (int tries = 0;; ++tries) {
        const uint64_t before = shared_->sequence.load(std::memory_order_acquire);
        if ((before & 1) != 0 && tries < patience) {
            sched_yield();
            continue;
        }
        // Sequentially consistent loads keep the second look at the
        // sequence after the first (a fence would do the same, but the
        // thread sanitizer cannot follow fences); the ioctl between them
        // is a system call, which nothing is moved across.
        const uint64_t taken = shared_->taken.load(std::memory_order_seq_cst);
        int queued = 0;
        if (ioctl(read_end_, FIONREAD, &queued) != 0 || queued < 0) queued = 0;
        if (shared_->sequence.load(std::memory_order_seq_cst) == before || tries >= patience)
            return taken + static_cast<uint64_t>(queued);
    }
}

void ChildOutput::hold_after(uint64_t mark) {
    shared_->held_after.store(mark, std::memory_order_release);
}

void ChildOutput::release_hold() { shared_->held_after.store(no_hold, std::memory_order_release); }

uint64_t ChildOutput::held_after() const {
    return shared_->held_after.load(std::memory_order_acquire);
}

bool ChildOutput::take(uint64_t to) {
    if (read_end_ < 0 || taken_ >= to) return false;
    if (end_ == capacity_) {
        if (begin_ == 0) return false;
        memmove(buffer_, buffer_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    size_t want = capacity_ - end_;
    if (to - taken_ < want) want = static_cast<size_t>(to - taken_);
    if (!enlarged_) {
        enlarged_ = true;
        fcntl(read_end_, F_SETPIPE_SZ, pipe_size);  // the default size when refused
    }
    shared_->sequence.fetch_add(1, std::memory_order_seq_cst);
    ssize_t n;
    do n = read(read_end_, buffer_ + end_, want);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        taken_ += static_cast<uint64_t>(n);
        end_ += static_cast<size_t>(n);
        shared_->taken.store(taken_, std::memory_order_release);
    }
    shared_->sequence.fetch_add(1, std::memory_order_seq_cst);
    return n > 0;
}

void ChildOutput::relay(uint64_t to, bool whole_lines) {
    if (buffer_ == nullptr) return;
    for (;;) {
        const bool took = take(to);
        const uint64_t up_to = to < taken_ ? to : taken_;
        const size_t ready = up_to > relayed_ ? static_cast<size_t>(up_to - relayed_) : 0;
        size_t size = ready;
        if (whole_lines && ready > 0) {
            size = 0;
            if (scanned_ < ready) {
                const char *from = buffer_ + begin_;
                const void *last = memrchr(from + scanned_, '\n', ready - scanned_);
                if (last != nullptr) size = static_cast<size_t>(static_cast<const char *>(last) - from) + 1;
                scanned_ = ready;  // nothing after the last line break is one
            }
            if (size == 0 && end_ - begin_ == capacity_) size = ready;
        }
        if (size > 0) {
            emit_printed(buffer_ + begin_, size);
            begin_ += size;
            relayed_ += size;
            scanned_ = scanned_ > size ? scanned_ - size : 0;
            if (begin_ == end_) begin_ = end_ = 0;
        }
        if (!took && size == 0) return;
    }
}

void ChildOutput::relay_lines(uint64_t end, uint64_t held) {
    if (held >= end) return relay(end, true);
    relay(held, true);
    // The rest waits in the buffer; the pipe is emptied into it, so that
    // the child goes on to send what it holds.
    while (take(end)) {
    }
    if (end_ - begin_ == capacity_) relay(end, true);
}

}  // namespace survive
}  // namespace test_t
