// The death forms: the statement runs in a forked child of the test; the
// form passes when the child ends as the predicate wants and its standard
// error matches the regular expression (POSIX extended syntax).
#ifndef TEST_T_GTEST_DEATH_TEST_H
#define TEST_T_GTEST_DEATH_TEST_H
#pragma GCC system_header

#include <string>

#include "gtest/gtest-assertion-result.h"

namespace testing {

// The predicates on a child's wait status that EXPECT_EXIT takes, each
// made with the number it wants: its name, the number's name, the wait
// macro that says how the child must have ended and the one that reads
// the number from the status (death.cpp defines the calls from them).
#define TEST_T_GTEST_FOR_EACH_STATUS_PREDICATE(X)            \
    X(ExitedWithCode, exit_code, WIFEXITED, WEXITSTATUS)     \
    X(KilledBySignal, signum, WIFSIGNALED, WTERMSIG)

#define TEST_T_GTEST_DECLARE_STATUS_PREDICATE_(name, number, ended, number_of) \
    class name {                                                                \
    public:                                                                     \
        explicit name(int number) : number##_(number) {}                        \
        bool operator()(int exit_status) const;                                 \
                                                                                \
    private:                                                                    \
        int number##_;                                                          \
    };
TEST_T_GTEST_FOR_EACH_STATUS_PREDICATE(TEST_T_GTEST_DECLARE_STATUS_PREDICATE_)
#undef TEST_T_GTEST_DECLARE_STATUS_PREDICATE_

namespace internal {

bool ExitedUnsuccessfully(int exit_status);

// One death form: forks at construction; the child runs the statement
// and ends by ChildReturned or ChildThrew, the test judges the child's end.
class DeathTest {
public:
    DeathTest(const char *statement, const char *file, int line);
    DeathTest(const DeathTest &) = delete;
    DeathTest &operator=(const DeathTest &) = delete;
    bool InChild() const { return in_child_; }
    [[noreturn]] void ChildReturned();
    [[noreturn]] void ChildThrew();
    template <class Predicate>
    AssertionResult Result(const Predicate &predicate, const std::string &regex) {
        if (!Wait()) return Judge(false, regex);
        return Judge(predicate(status_), regex);
    }

private:
    bool Wait();
    AssertionResult Judge(bool status_ok, const std::string &regex);
    const char *statement_;
    const char *file_;
    int line_;
    bool in_child_ = false;
    int pid_ = -1;
    int outcome_pipe_ = -1;
    int status_ = 0;
    char outcome_ = 0;
    std::string error_;
};

}  // namespace internal
}  // namespace testing

// The statement in the child; an exception that escapes it is an end of
// its own, where the build has exceptions.
#if GTEST_HAS_EXCEPTIONS
#define GTEST_DEATH_TEST_STATEMENT_(statement) \
    try {                                      \
        if (true) { statement; }               \
    } catch (...) {                            \
        gtest_dt.ChildThrew();                 \
    }
#else
#define GTEST_DEATH_TEST_STATEMENT_(statement) \
    if (true) { statement; }
#endif

#define GTEST_DEATH_TEST_(statement, predicate, regex, fail)                                    \
    GTEST_AMBIGUOUS_ELSE_BLOCKER_                                                               \
    if (::testing::internal::DeathTest gtest_dt(#statement, __FILE__, __LINE__); gtest_dt.InChild()) { \
        GTEST_DEATH_TEST_STATEMENT_(statement)                                                  \
        gtest_dt.ChildReturned();                                                               \
    } else if (const ::testing::AssertionResult gtest_ar = gtest_dt.Result(predicate, regex))   \
        ::testing::internal::NotePass();                                                        \
    else                                                                                        \
        fail(gtest_ar.failure_message())

#define EXPECT_EXIT(statement, predicate, regex) \
    GTEST_DEATH_TEST_(statement, predicate, regex, GTEST_NONFATAL_FAILURE_)
#define ASSERT_EXIT(statement, predicate, regex) \
    GTEST_DEATH_TEST_(statement, predicate, regex, GTEST_FATAL_FAILURE_)
#define EXPECT_DEATH(statement, regex) \
    EXPECT_EXIT(statement, ::testing::internal::ExitedUnsuccessfully, regex)
#define ASSERT_DEATH(statement, regex) \
    ASSERT_EXIT(statement, ::testing::internal::ExitedUnsuccessfully, regex)
#define EXPECT_DEATH_IF_SUPPORTED(statement, regex) EXPECT_DEATH(statement, regex)
#define ASSERT_DEATH_IF_SUPPORTED(statement, regex) ASSERT_DEATH(statement, regex)
#define EXPECT_EXIT_IF_SUPPORTED(statement, predicate, regex) EXPECT_EXIT(statement, predicate, regex)
#define GTEST_UNSUPPORTED_DEATH_TEST(statement, regex, terminator) \
    GTEST_AMBIGUOUS_ELSE_BLOCKER_                                    \
    if (true) {                                                      \
        (void)(regex);                                               \
    } else if (true) {                                               \
        statement;                                                   \
    } else                                                           \
        terminator

// The debug forms die only where assertions are compiled in; elsewhere
// the statement just runs.
#ifdef NDEBUG
#define EXPECT_DEBUG_DEATH(statement, regex) \
    do {                                     \
        (void)(regex);                       \
        if (true) { statement; }             \
    } while (::testing::internal::AlwaysFalse())
#define ASSERT_DEBUG_DEATH(statement, regex) EXPECT_DEBUG_DEATH(statement, regex)
#else
#define EXPECT_DEBUG_DEATH(statement, regex) EXPECT_DEATH(statement, regex)
#define ASSERT_DEBUG_DEATH(statement, regex) ASSERT_DEATH(statement, regex)
#endif

namespace testing {
namespace internal {
inline bool AlwaysFalse() { return false; }
inline bool AlwaysTrue() { return true; }
}  // namespace internal
}  // namespace testing

#endif
