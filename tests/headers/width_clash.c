/* A program that defines one of the framework's settings with a type of
 * its own: including the header makes it a compile-time error. */
#include <test_t/test_t.h>

int width = 3;
