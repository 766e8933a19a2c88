// A slot's report stream in a parallel run: what is written goes to the
// slot's log file and is also kept in memory, so that a log that cannot
// be opened or written loses no line at the merge.
#ifndef TEST_T_SLOT_LOG_H
#define TEST_T_SLOT_LOG_H

#include <cstdio>
#include <memory>
#include <string>

namespace test_t {

struct SlotLog {
    std::string name;
    FILE *file = nullptr;     // the named log file, or null
    bool file_failed = false; // a write to the file failed; it is incomplete
    bool created = false;     // the file exists on disk (for -r)
    std::string kept;         // every byte written to the stream
    std::unique_ptr<char[]> file_buffer;  // the file's stdio buffer, larger than the default
};

// Opens the log named `name` for update, truncated, and returns the slot's
// stream; a symlink at the name, or anything but a regular file of one
// link, is refused. Says on standard error when the file cannot be opened
// or is refused, and then keeps the lines in memory only.
FILE *open_slot_log(SlotLog &log, const char *name);
// Flushes and closes the stream, reporting a file that was not written in
// full. `stream` must come from open_slot_log.
void close_slot_log(SlotLog &log, FILE *stream);

// In a run that is not ordered, workers share standard output. Each one
// writes its lines through a stream of its own, handed to the descriptor
// in whole lines before every body, so that the workers do not wait on
// the lock of one stdio stream. open_worker_output gives the calling
// worker's stream; publish_worker_output writes out what it holds;
// close_worker_output publishes and closes it.
FILE *open_worker_output();
void publish_worker_output();
void close_worker_output();
// The calling worker's stream from open_worker_output, or null.
FILE *worker_output();

}  // namespace test_t

#endif
