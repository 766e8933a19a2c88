/* A test file that includes the framework and a header of the code under
 * test that declares names the framework also knows: it compiles, since
 * test_t.h declares only the prefixed names. */
#include <test_t/test_t.h>

#include "own_names.h"

TEST(own_names) {
    EXPECT_EQ(own_usage_calls(), 0);
}
