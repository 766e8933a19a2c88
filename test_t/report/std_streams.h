// Standard descriptors and the failures of standard output.
#ifndef TEST_T_STD_STREAMS_H
#define TEST_T_STD_STREAMS_H

namespace test_t {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so
// that no file the run opens later takes its place; also has the end of
// the program check standard output.
void guard_std_descriptors();
// Standard output that is not a terminal writes through a 64 KiB buffer:
// a test's lines then leave in one write, not in pieces of the default
// 4 KiB, which cost the kernel three times as much. True when it does.
bool buffer_stdout();
// Whether standard output is a regular file (known once buffer_stdout ran).
bool stdout_to_file();
// Says once on standard error that standard output could not be written.
void note_stdout_error(int error);
// Flushes standard output and tells whether a write to it has failed
// (said once on standard error).
bool stdout_failed();

}  // namespace test_t

#endif
