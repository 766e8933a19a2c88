/*
 * Checks the records that hold 0 to n-1: how they are created, which contents the membership test
 * accepts, and which counts yield no record. The typed tests run once per index type, while the
 * limits test uses fixed types whose size field is narrower than size_t.
 */
#include "tags.hpp"

namespace {

template <class Tag> class SetTheoric : public ::testing::Test {};
TYPED_TEST_SUITE(SetTheoric, index_tags, tag_name);

TYPED_TEST(SetTheoric, CreationMakesZeroToNMinusOne)
{
    EXPECT_EQ(TypeParam::create_set(0), nullptr);
    // 255 is the largest count that an unsigned char size field can hold.
    for (size_t n : {1, 5, 255}) {
        typename TypeParam::set *set = TypeParam::create_set(n);
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->size, n);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(set->perm[i], i);
        EXPECT_TRUE(TypeParam::is_set(set));
        release(set);
    }
}

TYPED_TEST(SetTheoric, TestRejectsAnythingElse)
{
    using V = typename TypeParam::value;
    // In turn: all positions present but out of order, a gap before 3, a descending pair, and no
    // elements.
    const std::vector<std::vector<V>> rejected = {{0, 2, 1}, {0, 1, 3}, {1, 0}, {}};
    for (const auto &values : rejected) {
        std::vector<V> storage = values;
        typename TypeParam::set set{static_cast<V>(storage.size()), storage.data()};
        EXPECT_FALSE(TypeParam::is_set(&set)) << values.size() << " elements";
    }
    EXPECT_FALSE(TypeParam::is_set(nullptr));
}

// No record, and nothing written, for a count that cannot be allocated.
TYPED_TEST(SetTheoric, UnallocatableCountGivesNull)
{
    for (size_t count : unallocatable_counts<typename TypeParam::value>())
        EXPECT_EQ(TypeParam::create_set(count), nullptr) << count;
}

// A count beyond the range of the size field cannot be stored: no record.
TEST(SetTheoricLimits, CountBeyondTheSizeTypeGivesNull)
{
    // Stored in the narrower field, 256 and 2^32 would both wrap to 0.
    EXPECT_EQ(CREATE_SET_THEORIC_TYPE_U_CHAR(256), nullptr);
    EXPECT_EQ(CREATE_SET_THEORIC_TYPE_U_CHAR(SIZE_MAX), nullptr);
    EXPECT_EQ(CREATE_SET_THEORIC_TYPE_U_INT(size_t{1} << 32), nullptr);
    SET_THEORIC_TYPE_U_CHAR *largest = CREATE_SET_THEORIC_TYPE_U_CHAR(255);
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->perm[254], 254);
    release(largest);
}

} // namespace
