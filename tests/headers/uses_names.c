/* A program that uses the short names as the framework's, through
 * test_t_names.h: what the framework writes (the test count, a setting the
 * command line sets) the program reads under the short name, and what the
 * program sets (unicolour) the framework reads, also where the program's
 * reference to a variable of the shared library is a copy relocation. */
#include <test_t/test_t.h>
#include <test_t/test_t_names.h>

TEST(counted) {
    EXPECT_EQ(count_tests, 1u);
}

int main(int argc, char **argv) {
    parse_options(argc, argv);
    if (width != 12 || count_tests != 1 || f_beging == NULL) return 3;
    unicolour = true;
    run_all_tests();
    return count_fail_global == 0 && count_pass_global == 1 ? 0 : 4;
}
