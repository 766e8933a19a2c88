// test_t's GoogleTest layer has no GoogleMock: a suite that includes this
// header stops here, with the reason.
#ifndef TEST_T_GMOCK_GMOCK_H
#define TEST_T_GMOCK_GMOCK_H
#error "test_t::gtest provides GoogleTest's gtest/gtest.h, not GoogleMock: EXPECT_CALL, ON_CALL, MOCK_METHOD, matchers and EXPECT_THAT/ASSERT_THAT are missing; build this suite against GTest::gmock"
#endif
