// Where a report line goes and when it leaves: the one place every
// reporter writes through. A line of the calling thread goes to standard
// output, to its worker's own buffer (an unordered parallel run), to its
// slot's log (an ordered one), or into the quiet hold of -q while its test
// runs; a reporter that owns its stream (TAP) writes whole blocks to the
// report's descriptor, copied to the save file of -s. The sink also
// decides when buffered lines are handed out: at each test's start on a
// terminal or a pipe, in batches from a worker, when the buffer fills for
// a regular file.
#ifndef TEST_T_REPORT_SINK_H
#define TEST_T_REPORT_SINK_H

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace test_t {

// The stream that a report line of the calling thread goes to.
FILE *report_stream();
// Copies the first `room` bytes of the lines that --quiet holds for the
// test running on `slot` (-1 in a sequential run) to `into`, and returns
// their size: the end of a run that cannot go on writes them before its
// own line. Read from the crash path: allocates nothing, signal-safe.
size_t copy_held_lines(int64_t slot, char *into, size_t room);

// Where a reporter that records a test's output (JUnit) keeps its own copy
// of the text the calling thread's test prints through the framework
// (null stops); a test's child process (--isolate) hands what it adds
// there over.
void capture_lines(std::string *sink);
// The calling thread's sink of capture_lines, or null.
std::string *captured_lines();

namespace sink {

// Where the calling thread's report lines go while its test runs. A
// thread that a test's body starts takes its starter's place for the
// report of its checks (CheckReport), so that a failure's text goes where
// the body's would, held with it under --quiet; its other lines go to
// standard output, as any thread's that owns no slot. Once that test's
// run has ended the thread is on its own again.
struct Hold;  // the lines that --quiet holds for a test
struct LinePlace {
    bool inherited;
    int64_t slot;          // -1 in a sequential run
    FILE *worker;          // the worker's own stream (unordered runs), or null
    bool holding;          // under --quiet: the lines go to `hold`
    Hold *hold;
    std::string *capture;  // the sink of capture_lines, or null
};
LinePlace line_place();
// In a thread that a test's body started, before its routine runs.
void inherit_line_place(const LinePlace &place);
// While one lives, the calling thread writes a check's report.
class CheckReport {
  public:
    CheckReport();
    ~CheckReport();
    CheckReport(const CheckReport &) = delete;
    CheckReport &operator=(const CheckReport &) = delete;
};

// Before a run's first test (and before any worker starts): a quiet hold
// for each of `threads` workers and the main thread.
void prepare(int64_t threads);
// Bytes of a report line: into the quiet hold while the calling thread's
// test is held, else to the report stream.
void put(const char *bytes, size_t size);
inline void put(const std::string &bytes) { put(bytes.data(), bytes.size()); }
// Bytes to the report stream, past the quiet hold (what a test's child
// printed on its own, which a run without --isolate never holds either).
void put_now(const char *bytes, size_t size);
// Hands out what the calling thread's report stream holds.
void flush();
// Bytes of a thread that owns no place in the run (the progress bar),
// to standard output, and their flush.
void put_outside(const char *bytes, size_t size);
void flush_outside();

// A test starts on `slot` (-1 in a sequential run): under --quiet its
// lines are held from now on.
void test_starting(int64_t slot);
// Its first line is written: unless held, the stream is handed out when a
// reader follows it live.
void test_started();
// It ended after `nanoseconds`, its last line written: held lines are
// written out when `keep_held` (it failed or skipped), else dropped.
void test_ended(bool keep_held, int64_t nanoseconds);

// ---- a reporter that owns its stream (TAP) ----
// Its blocks go to `fd` (standard output, or the descriptor of its own
// that the bodies' output was diverted from) with write(2) only, so that
// the crash path may write them too.
void own_stream(int fd);
// The stream is copied to the file `name` (-s FILE); false, said on
// standard error, when it cannot be opened.
bool save_stream_to(const char *name);
// Writes `data`, then the pieces, to the owned stream and its copy;
// a failure is noted and said by release_stream. Signal-safe.
void write_stream(const char *data, size_t size);
void write_stream_pieces(const struct iovec *pieces, int count);
// The stream is standard output again; what could not be written is
// said. False when a copy of it was not saved in full.
bool release_stream();

}  // namespace sink
}  // namespace test_t

#endif
