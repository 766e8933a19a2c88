// The natural checks' short names: defined only with TEST_T_SHORT_NAMES,
// and never over a macro of that name that exists already (a logging
// library's CHECK, say). Compiled with and without -DWITH_SHORT_NAMES.
#ifdef WITH_SHORT_NAMES
#define TEST_T_SHORT_NAMES
#define CHECK 1
#endif
#include <test_t/test_t.h>

#ifdef WITH_SHORT_NAMES
#if CHECK != 1
#error "the program's own CHECK was replaced"
#endif
#if !defined(REQUIRE) || !defined(CHECK_FALSE) || !defined(REQUIRE_FALSE)
#error "TEST_T_SHORT_NAMES defines REQUIRE, CHECK_FALSE and REQUIRE_FALSE"
#endif
#else
#if defined(CHECK) || defined(REQUIRE) || defined(CHECK_FALSE) || defined(REQUIRE_FALSE)
#error "the short names need TEST_T_SHORT_NAMES"
#endif
#endif

TEST(natural) {
    const int three = 3;
    TEST_T_CHECK(three + 1 == 4);
    TEST_T_REQUIRE_FALSE(three > 4);
}
