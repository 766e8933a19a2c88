// A GoogleTest program with a main of its own: what InitGoogleTest leaves
// in argv is the program's, printed before the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

TEST(Own, Runs) { SUCCEED(); }
TEST(Own, Other) { EXPECT_EQ(1, 1); }
TEST(Own, FailsWhenAsked) {
    if (getenv("OWN_MAIN_FAIL") == nullptr) GTEST_SKIP() << "not asked to fail";
    FAIL() << "asked to fail";
}

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) printf("left: %s\n", argv[i]);
    printf("filter: %s\n", GTEST_FLAG_GET(filter).c_str());
    return RUN_ALL_TESTS();
}
