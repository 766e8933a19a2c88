/* One test of each outcome that the CI tools must tell apart: a pass, a
 * failed check, a skip, a crash and a hang (which the run's --timeout or
 * the tool's own limit ends). The ready main: the exit status tells the
 * outcome. gtest_outcomes.cpp is the same suite written for GoogleTest. */
#include <signal.h>
#include <unistd.h>

#define TEST_T_MAIN
#include "test_t.h"

TEST(passes) { EXPECT_EQ(2 + 2, 4); }

TEST(fails) { EXPECT_EQ(2 + 2, 5); }

TEST(skips) { SKIP_TEST("no network here"); }

TEST(crashes) {
    EXPECT_EQ(1, 1);
    raise(SIGSEGV);
}

TEST(hangs) {
    for (;;) pause();
}
