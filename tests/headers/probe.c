/* Every public header and every kind of form, in code that is both C and
 * C++: compiled in each language mode with the warnings a careful user
 * turns on, it must give no diagnostic at all. */
#define TEST_T_MAIN
#include <test_t/test_t.h>
#include <test_t/test_t_names.h>
#include <test_t/permutation_t.h>
#include <test_t/set_theoric_t.h>

#include <stdlib.h>

TEST(truth_and_typed)
{
    const char *constant = "abc";
    char plain[] = "abc";
    ASSERT_TRUE(constant != NULL);
    EXPECT_FALSE(plain[0] == 'z');
    EXPECT_EQ_TYPE_STRING(constant, plain);
    ASSERT_NE_TYPE_STRING(plain, "abd");
    EXPECT_LT_TYPE_L_DOUBLE(1.0L, 2.0L);
    EXPECT_GE_TYPE_SIZE_T(sizeof plain, 4);
}

TEST(generic)
{
    long big = 5;
    unsigned char small = 1;
    EXPECT_EQ(big, 5L);
    ASSERT_LT(small, 2);
    EXPECT_NE("x", "y");
    PRINT_REPORT("%ld %d\n", big, small);
}

TEST()
{
    SKIP(" nothing to do");
}

TEST(library)
{
    PERMUTATION_TYPE_INT *values = CREATE_PERMUTATION_TYPE_INT(2);
    SET_THEORIC_TYPE_U_INT *set = CREATE_SET_THEORIC_TYPE_U_INT(2);
    ASSERT_TRUE(values != NULL && set != NULL);
    EXPECT_TRUE(IS_SET_THEORIC_TYPE_U_INT(set));
    free(values->perm);
    free(values);
    free(set->perm);
    free(set);
}

/* Not called: the selective runners must expand cleanly too. */
void probe_runners(void);
void probe_runners(void)
{
    run_some_tests(2, 0, 1);
    run_some_tests_ordered(1, 3);
    run_all_tests_exept(1, 2);
}
