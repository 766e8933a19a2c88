// What a suite may use with no include but GoogleTest's header, which
// brings these in.
#include <gtest/gtest.h>

namespace {

TEST(ImplicitHeaders, Reachable) {
    assert(strlen("abc") == 3);
    EXPECT_TRUE(isdigit('7'));
    errno = 0;
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(strcasecmp("Abc", "aBC"), 0);
    EXPECT_GT(getpid(), 0);
    EXPECT_GT(FLT_EPSILON, 0.0f);
    struct stat info;
    EXPECT_EQ(stat(".", &info), 0);
    std::ostringstream out;
    out << std::setw(4) << 7;
    EXPECT_EQ(out.str(), "   7");
    int32_t sized = 5;
    EXPECT_EQ(memcmp(&sized, &sized, sizeof sized), 0);
    EXPECT_NE(getenv("PATH"), nullptr);
    puts("printed");
}

}  // namespace
