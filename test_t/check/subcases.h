// SUBCASE: the body of a test runs once per leaf path of its subcases,
// entering one leaf each run, the code outside the blocks each time.
#ifndef TEST_T_CHECK_SUBCASES_H
#define TEST_T_CHECK_SUBCASES_H

#include <string>

namespace test_t {

// A test's first run of its body starts: no subcase known yet.
void begin_subcases();
// After a run of the body: whether a subcase is left that no run has
// entered (the body must run again); the next run's state is set up.
bool next_subcase_run();
// "outer / inner" while the calling thread's test is inside subcases;
// empty otherwise.
std::string subcase_path();

}  // namespace test_t

#endif
