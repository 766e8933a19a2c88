// The descriptors the framework opens for itself.
#ifndef TEST_T_DESCRIPTORS_H
#define TEST_T_DESCRIPTORS_H

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>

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

// write(2) of the whole of `data`: again after EINTR and after a short
// write, and, on a descriptor set non-blocking (a pipe its reader empties
// slowly), again once poll says it takes more. False with errno set on an
// error. Safe in a signal handler.
bool write_all(int fd, const void *data, size_t size);
// writev(2) of the whole of the pieces in the same way; `pieces` is
// changed (what is written is taken off it). 0, or the error that stopped
// it. Safe in a signal handler.
int writev_all(int fd, struct iovec *pieces, int count);

// Steps `pieces` and `count` past the first `done` bytes of a write that
// took only part of them (async-signal-safe).
void skip_written(struct iovec *&pieces, int &count, size_t done);
// Descriptors 1 and 2, when the program's parent left them non-blocking
// and they are a pipe or a terminal, are opened anew as a blocking open
// file of their own (the parent's stays as it was), so that stdio and the
// processes the tests start do not lose what a full pipe refused.
void block_std_outputs();

}  // namespace test_t

#endif
