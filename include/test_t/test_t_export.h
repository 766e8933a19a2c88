#ifndef TEST_T_TEST_T_EXPORT_H
#define TEST_T_TEST_T_EXPORT_H

/* Included first by every public header: the language levels the headers
 * are written for, and the mark of the names the library exports. */

#if defined(__cplusplus)
#if __cplusplus < 201703L
#error "test_t's headers need C++17 or later: compile with -std=c++17"
#define TEST_T_STANDARD_TOO_OLD_ 1
#endif
#elif !defined(__STDC_VERSION__) || __STDC_VERSION__ < 201112L
#error "test_t's headers need C11 or later: compile with -std=c11"
#define TEST_T_STANDARD_TOO_OLD_ 1
#endif

/* The library is built with hidden visibility; the functions and globals
 * of the public headers carry this mark and are all the shared library
 * exports. */
#ifndef TEST_T_API
#define TEST_T_API __attribute__((visibility("default")))
#endif

#endif
