// The descriptors the framework opens for itself.
#ifndef TEST_T_DESCRIPTORS_H
#define TEST_T_DESCRIPTORS_H

#include <sys/types.h>

namespace test_t {

// Moves `fd` above the standard descriptors when it landed on 0, 1 or 2
// (a body closed one of them), close-on-exec; the descriptor itself when
// it is above 2 or negative. -1 with errno set when it cannot be moved
// (`fd` is then closed).
int above_std_descriptors(int fd);
// open(2) with O_CLOEXEC whose descriptor is never 0, 1 or 2, so that a
// body that closed standard output never has the framework's file take
// its place. Safe in a signal handler.
int open_private(const char *path, int flags, mode_t mode = 0666);
// Both ends of a close-on-exec pipe above 2; false with errno set.
bool open_private_pipe(int (&ends)[2]);

}  // namespace test_t

#endif
