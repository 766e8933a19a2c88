// Standard descriptors and the failures of standard output.
#ifndef TEST_T_STD_STREAMS_H
#define TEST_T_STD_STREAMS_H

#include <cstddef>

namespace test_t {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so
// that no file the run opens later takes its place, and makes 1 and 2
// blocking when they can be (block_std_outputs); also has the end of the
// program check standard output.
void guard_std_descriptors();
// Standard output writes through a 64 KiB buffer: a test's lines then
// leave in one write, not line by line on a terminal nor in pieces of the
// default 4 KiB elsewhere, which cost the kernel three times as much; a
// terminal and a pipe are written at each test's start (console.cpp), so
// their lines stay live. True when it does. A standard output or error
// still non-blocking (a socket) is first given a stream whose writes wait
// for room.
bool buffer_stdout();
// Whether standard output is a regular file (known once buffer_stdout ran).
bool stdout_to_file();
// Whether standard output is a terminal (known once buffer_stdout ran).
bool stdout_to_terminal();
// Says once on standard error that standard output could not be written.
void note_stdout_error(int error);
// Flushes standard output and tells whether a write to it has failed
// (said once on standard error).
bool stdout_failed();

// ---- a reporter that owns standard output (TAP) ----
// What bodies write to descriptor 1 (printf, std::cout, the processes they
// start) must not enter such a report as its own lines. divert_body_output
// gives the report a descriptor of its own (the standard output of the
// program) and makes descriptor 1 a pipe, read by a thread into a buffer of
// fixed size; the reporter takes what it holds at each test's end. When
// that buffer fills first, `overflow` gets its whole lines at once.
// Returns the report's descriptor (STDOUT_FILENO when no pipe could be
// made: the bodies' writes then stay where they were).
using BodyOutputUse = void (*)(const char *data, size_t size, void *context);
int divert_body_output(BodyOutputUse overflow, void *context);
// Hands what bodies wrote since the last call to use(data, size, context),
// standard output's own buffer flushed first; nothing when not diverted.
void take_body_output(BodyOutputUse use, void *context);
// The same from a signal handler or a thread that may not run on: nothing
// allocated, stdio not called (standard output's buffer is read in place),
// no lock waited for beyond a short while. The run ends after it.
void take_body_output_at_end(BodyOutputUse use, void *context);
// Descriptor 1 is standard output again (at the end of the report).
void restore_body_output();

}  // namespace test_t

#endif
