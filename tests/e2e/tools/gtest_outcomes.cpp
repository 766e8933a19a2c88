// outcomes.c's suite written for GoogleTest, the program that the CI tools'
// results for test_t's are compared with.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

TEST(outcomes, passes) { EXPECT_EQ(2 + 2, 4); }

TEST(outcomes, fails) { EXPECT_EQ(2 + 2, 5); }

TEST(outcomes, skips) { GTEST_SKIP() << "no network here"; }

TEST(outcomes, crashes) {
    EXPECT_EQ(1, 1);
    raise(SIGSEGV);
}

TEST(outcomes, hangs) {
    for (;;) pause();
}
