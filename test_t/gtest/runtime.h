// The GoogleTest layer's own interface between its parts.
#ifndef TEST_T_GTEST_RUNTIME_H
#define TEST_T_GTEST_RUNTIME_H

#include <cstddef>
#include <string>

#include "gtest/gtest.h"

namespace testing {
namespace internal {

// Reaches the private parts of tests and test infos.
class TestRunner {
public:
    static void SetUp(Test &test);
    static void Body(Test &test);
    static void TearDown(Test &test);
    static TestInfo *MakeInfo(const std::string &suite, const std::string &name,
                              const std::string &type_param, const std::string &value_param,
                              const char *file, int line);
};

// Hands the registered tests to test_t's run list, by suite (once).
void AppendTestsToRun();
// Tears down the suites still set up when a run ended early.
void TearDownLeftSuites();
size_t RegisteredTestCount();

}  // namespace internal
}  // namespace testing

#endif
