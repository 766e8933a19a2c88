// Whether a signal's disposition may have changed since the run last
// looked. The functions that change one (sigaction, signal and its
// variants) are interposed and count the changes, so that the run reads
// its dispositions back after a test only when one was made.
#ifndef TEST_T_SURVIVE_DISPOSITIONS_H
#define TEST_T_SURVIVE_DISPOSITIONS_H

#include <signal.h>

#include <cstdint>

namespace test_t {
namespace survive {

// How many changes of a disposition the program has asked for so far.
uint64_t disposition_changes();
// The C library's sigaction (or a sanitizer's in front of it), which
// counts nothing: the run's own look at its dispositions.
int uncounted_sigaction(int signal, const struct sigaction *action, struct sigaction *old);

}  // namespace survive
}  // namespace test_t

#endif
