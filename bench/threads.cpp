// One test whose body starts eight threads that each make 10^6 passing
// checks, with the ready main (no pass line): the cost of checks that a
// body's threads make at the same moment, each counted for the test.
#define TEST_T_MAIN
#include <thread>
#include <vector>

#include "test_t.h"
#include "test_t_names.h"

static void check_many() {
    for (int i = 0; i < 1000000; ++i) EXPECT_EQ(i, i);
}

TEST(eight_threads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) threads.emplace_back(check_many);
    for (std::thread &thread : threads) thread.join();
}
