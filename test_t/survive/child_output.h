// An isolated test's standard output: a pipe of its own for each test,
// which the child (and whatever it starts) writes as descriptor 1 and the
// parent relays to its listeners (emit_printed). The parent counts what it
// has taken from the pipe in a page it shares with the child, so that
// either side can tell how many bytes the child's standard output has had
// so far (what was taken, and what the pipe holds): the child marks each
// event with it, and the parent hands the output on in that order. A pipe
// per test keeps what a process left behind by one test writes later out
// of every other test's output.
#ifndef TEST_T_SURVIVE_CHILD_OUTPUT_H
#define TEST_T_SURVIVE_CHILD_OUTPUT_H

#include <cstddef>
#include <cstdint>

namespace test_t {
namespace survive {

class ChildOutput {
  public:
    ChildOutput() = default;
    ~ChildOutput();
    ChildOutput(const ChildOutput &) = delete;
    ChildOutput &operator=(const ChildOutput &) = delete;

    // Before a test's fork, in the parent: a new pipe, the count at 0.
    // The name of the call that failed, or null.
    const char *open_for_test();
    // In a child forked by a worker's fork server: the pipe the worker
    // opened for this test (the count is the page the worker made before
    // the server was forked, which all three share).
    void use_pipe(int read_end, int write_end);
    // The end the child writes: its descriptor 1. The parent keeps its
    // own copy open until the test's end, so that the child's end does
    // not wake the parent by its pipe (a child's end is seen by its pidfd).
    int write_end() const { return write_end_; }
    // The bytes standard output has had since the test started, from
    // either side.
    uint64_t written() const;
    // In the child: it holds events (passing checks it counts before it
    // sends them) from `mark` on, and then no more. What is written after
    // `mark` meanwhile waits in the parent for those events.
    void hold_after(uint64_t mark);
    void release_hold();
    // In the parent: the mark the child holds events from, or UINT64_MAX.
    uint64_t held_after() const;
    // The end the parent reads (its poll watches it).
    int read_end() const { return read_end_; }
    // In the parent: what the child wrote, from what was relayed up to
    // `to`, to the listeners; with `whole_lines`, only up to the last line
    // break (a line longer than the buffer goes on in pieces), the rest
    // held for later.
    void relay(uint64_t to, bool whole_lines);
    // While the child runs: whole lines up to `end`, but those written
    // after `held` (held_after, read after `end`) only once the buffer is
    // full of them, so that the child does not wait for ever for a parent
    // that waits for it.
    void relay_lines(uint64_t end, uint64_t held);
    // The bytes taken from the pipe so far.
    uint64_t taken() const { return taken_; }
    // At the test's end, in the parent: the pipe goes.
    void close_pipe();

  private:
    // Reads from the pipe into the buffer, up to `to` in all; whether it
    // read anything.
    bool take(uint64_t to);
    bool make_buffer();

    struct Shared;
    Shared *shared_ = nullptr;  // the page both sides see
    int read_end_ = -1;
    int write_end_ = -1;
    char *buffer_ = nullptr;
    size_t capacity_ = 0;
    size_t begin_ = 0;  // the bytes taken and not yet relayed
    size_t end_ = 0;
    size_t scanned_ = 0;  // from begin_: the held bytes known to hold no line break
    uint64_t taken_ = 0;
    uint64_t relayed_ = 0;
    bool enlarged_ = false;  // the pipe, once the child writes to it
};

}  // namespace survive
}  // namespace test_t

#endif
