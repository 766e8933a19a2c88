/* Tests of the value library from C, with a main of its own. */
#include <test_t/test_t.h>
#include <test_t/test_t_names.h>
#include <test_t/permutation_t.h>
#include <stdlib.h>

TEST(copy_and_extremes)
{
    long source[4] = {4, -8, 15, 16};
    long copy[4];
    COPY_ARRAY_TYPE_L_INT(copy, source, 4);
    ASSERT_EQ_TYPE_L_INT(copy[3], 16);
    EXPECT_EQ(MIN_ARRAY_TYPE_L_INT(copy, 4), -8L); /* the tag from the type: L_INT */
    EXPECT_EQ_TYPE_U_L_INT(ARG_MAX_ARRAY_TYPE_L_INT(copy, 4), 3);
}

TEST(ranks_of_letters)
{
    PERMUTATION_TYPE_CHAR *letters = CREATE_PERMUTATION_TYPE_CHAR(3);
    ASSERT_TRUE(letters != NULL);
    letters->perm[0] = 'c';
    letters->perm[1] = 'a';
    letters->perm[2] = 'b';
    PERMUTATION_TYPE_SIZE_T *ranks = TRANSLATE_TO_SET_THEORIC_SIZE_T_TYPE_CHAR(letters);
    free(letters->perm);
    free(letters);
    ASSERT_TRUE(ranks != NULL);
    EXPECT_EQ_TYPE_SIZE_T(ranks->perm[0], 2);
    EXPECT_EQ_TYPE_SIZE_T(ranks->perm[1], 0);
    EXPECT_TRUE(IS_PERMUTATION_SET_THEORIC_TYPE_SIZE_T(ranks));
    free(ranks->perm);
    free(ranks);
}

TEST()
{
    PRINT_REPORT("a test without a name or a check passes\n");
}

/* The status tells the outcome, as under -e: 1 when a test failed. */
int main(int argc, char **argv)
{
    run_all_tests_args(argc, argv);
    return test_t_exit_status();
}
