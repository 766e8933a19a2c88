// The forms that test a test's own failures: EXPECT_FATAL_FAILURE and
// EXPECT_NONFATAL_FAILURE want the statement to produce exactly one
// failure of that kind whose text contains `substr`. The failures are
// caught on the calling thread (the _ON_ALL_THREADS forms too).
#ifndef TEST_T_GTEST_SPI_H
#define TEST_T_GTEST_SPI_H
#pragma GCC system_header

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace testing {
namespace internal {

// While it lives, the calling thread's failures are kept here instead of
// being reported; Check reports what the form wanted and did not get.
class FailureCapture {
public:
    FailureCapture();
    ~FailureCapture();
    FailureCapture(const FailureCapture &) = delete;
    FailureCapture &operator=(const FailureCapture &) = delete;
    void Add(const TestPartResult &result) { results_.push_back(result); }
    void Check(TestPartResult::Type type, const std::string &substr, const char *file, int line);

private:
    std::vector<TestPartResult> results_;
    FailureCapture *outer_;
};

}  // namespace internal
}  // namespace testing

#define EXPECT_FATAL_FAILURE(statement, substr)                                              \
    do {                                                                                     \
        struct GTestExpectFatalFailureHelper {                                               \
            static void Execute() { statement; }                                             \
        };                                                                                   \
        ::testing::internal::FailureCapture gtest_capture;                                   \
        GTestExpectFatalFailureHelper::Execute();                                            \
        gtest_capture.Check(::testing::TestPartResult::kFatalFailure, (substr), __FILE__,    \
                            __LINE__);                                                       \
    } while (::testing::internal::AlwaysFalse())
#define EXPECT_NONFATAL_FAILURE(statement, substr)                                           \
    do {                                                                                     \
        ::testing::internal::FailureCapture gtest_capture;                                   \
        if (::testing::internal::AlwaysTrue()) { statement; }                                \
        gtest_capture.Check(::testing::TestPartResult::kNonFatalFailure, (substr), __FILE__, \
                            __LINE__);                                                       \
    } while (::testing::internal::AlwaysFalse())
#define EXPECT_FATAL_FAILURE_ON_ALL_THREADS(statement, substr) \
    EXPECT_FATAL_FAILURE(statement, substr)
#define EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(statement, substr) \
    EXPECT_NONFATAL_FAILURE(statement, substr)

#endif
