// FRIEND_TEST: lets a test of the GoogleTest forms reach a class's
// private members.
#ifndef TEST_T_GTEST_PROD_H
#define TEST_T_GTEST_PROD_H

#define FRIEND_TEST(test_case_name, test_name) friend class test_case_name##_##test_name##_Test

#endif
