// A suite built as suites that switch off RTTI and exceptions build
// (-fno-rtti -fno-exceptions): typed and type-parameterised tests, whose
// names need no type's name, and death forms, whose child cannot catch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

template <class T>
class Sizes : public ::testing::Test {};
using SizeTypes = ::testing::Types<char, int, std::string>;
TYPED_TEST_SUITE(Sizes, SizeTypes);

TYPED_TEST(Sizes, HasSize) { EXPECT_GE(sizeof(TypeParam), 1u); }
TYPED_TEST(Sizes, FailsForLarge) { EXPECT_LE(sizeof(TypeParam), 4u) << "of " << sizeof(TypeParam); }

template <class T>
class Defaults : public ::testing::Test {};
TYPED_TEST_SUITE_P(Defaults);
TYPED_TEST_P(Defaults, ValueInitialised) { EXPECT_EQ(TypeParam(), TypeParam{}); }
REGISTER_TYPED_TEST_SUITE_P(Defaults, ValueInitialised);
using DefaultTypes = ::testing::Types<int, double>;
INSTANTIATE_TYPED_TEST_SUITE_P(Numbers, Defaults, DefaultTypes);

TEST(Death, ExitsWithStatus) { EXPECT_EXIT(std::exit(3), ::testing::ExitedWithCode(3), ""); }
TEST(Death, Aborts) { EXPECT_DEATH(std::abort(), ""); }
TEST(Death, WrongStatus) { EXPECT_EXIT(std::exit(2), ::testing::ExitedWithCode(3), ""); }
