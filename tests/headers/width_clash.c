/* A program that includes the short names and defines one of them with a
 * type of its own: the names header makes it a compile-time error. */
#include <test_t/test_t.h>
#include <test_t/test_t_names.h>

int width = 3;
