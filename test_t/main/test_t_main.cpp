// The main of test_t::main (libtest_t_main): a test file linked with it
// needs no main of its own. It returns the status of test_t_main.
#include "test_t_api.h"

int main(int argc, char **argv)
{
    return test_t_main(argc, argv);
}
