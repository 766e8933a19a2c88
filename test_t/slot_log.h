// A slot's report stream in a parallel run: what is written goes to the
// slot's log file and is also kept in memory, so that a log that cannot
// be opened or written loses no line at the merge.
#ifndef TEST_T_SLOT_LOG_H
#define TEST_T_SLOT_LOG_H

#include <cstdio>
#include <string>

namespace test_t {

struct SlotLog {
    std::string name;
    FILE *file = nullptr;     // the named log file, or null
    bool file_failed = false; // a write to the file failed; it is incomplete
    bool created = false;     // the file exists on disk (for -r)
    std::string kept;         // every byte written to the stream
};

// Opens the log named `name` ("w+") and returns the slot's stream; says on
// standard error when the file cannot be opened, and then keeps the lines
// in memory only.
FILE *open_slot_log(SlotLog &log, const char *name);
// Flushes and closes the stream, reporting a file that was not written in
// full. `stream` must come from open_slot_log.
void close_slot_log(SlotLog &log, FILE *stream);

}  // namespace test_t

#endif
