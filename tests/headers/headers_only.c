/* The public headers alone: under a standard older than C11 or C++17 they
 * give one error that says which standard they need. */
#include <test_t/test_t.h>
#include <test_t/permutation_t.h>
#include <test_t/set_theoric_t.h>
