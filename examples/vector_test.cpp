// Tests over C++ containers with the typed forms; the main comes from
// test_t::main (or -ltest_t_main).
#include <test_t/test_t.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(max_of_vector)
{
    std::vector<int> values{3, 9, -2, 7};
    EXPECT_EQ_TYPE_INT(MAX_ARRAY_TYPE_INT(values.data(), values.size()), 9);
    EXPECT_EQ_TYPE_SIZE_T(ARG_MIN_ARRAY_TYPE_INT(values.data(), values.size()), 2);
}

TEST(sorted_copy)
{
    std::vector<double> values{2.5, -1.0, 0.125};
    std::vector<double> copy(values.size());
    COPY_ARRAY_TYPE_DOUBLE(copy.data(), values.data(), values.size());
    std::sort(copy.begin(), copy.end());
    ASSERT_EQ_TYPE_DOUBLE(copy.front(), -1.0);
    EXPECT_LT_TYPE_DOUBLE(copy[1], copy[2]);
}

TEST(string_text)
{
    std::string name = "test_t";
    EXPECT_EQ_TYPE_STRING(name.c_str(), "test_t");
    EXPECT_EQ(name.size(), 6u);  // the tag from the type: U_L_INT
}

// Meant to fail: kept out of the usual run by its label.
TEST(expected_failure)
{
    std::vector<long> values{1, 2, 3};
    EXPECT_EQ_TYPE_L_INT(MIN_ARRAY_TYPE_L_INT(values.data(), values.size()), 2);
}
