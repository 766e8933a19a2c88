// The main of test_t::main (libtest_t_main): a test file linked with it
// needs no main of its own.
#include "test_t_api.h"

int main(int argc, char **argv)
{
    run_all_tests_args(argc, argv);
    return 0;
}
