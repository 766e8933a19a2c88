#ifndef TEST_T_TOOLS_T_H
#define TEST_T_TOOLS_T_H

#include "test_t_export.h"

#include <stdbool.h>
#include <stddef.h>
#include <time.h>

/* The eleven type tags, written down once: X(tag, element type).
 * Every typed family of the library and of the framework is generated
 * from this list. */
#define TEST_T_FOR_EACH_TYPE(X) \
    X(CHAR, char)               \
    X(U_CHAR, unsigned char)    \
    X(INT, int)                 \
    X(U_INT, unsigned int)      \
    X(L_INT, long)              \
    X(U_L_INT, unsigned long)   \
    X(SIZE_T, size_t)           \
    X(FLOAT, float)             \
    X(DOUBLE, double)           \
    X(L_DOUBLE, long double)    \
    X(STRING, char *)

/* The unsigned tags, the only ones with index (set-theoric) forms. */
#define TEST_T_FOR_EACH_INDEX_TYPE(X) \
    X(U_CHAR, unsigned char)          \
    X(U_INT, unsigned int)            \
    X(U_L_INT, unsigned long)         \
    X(SIZE_T, size_t)

#ifdef __cplusplus
extern "C" {
#endif

/* One name per element type, so that "const test_t_value_STRING *" is a
 * pointer to constant pointers, as the macro text "const char * *" is not. */
#define TEST_T_DECLARE_VALUE_TYPE(T, type) typedef type test_t_value_##T;
TEST_T_FOR_EACH_TYPE(TEST_T_DECLARE_VALUE_TYPE)
#undef TEST_T_DECLARE_VALUE_TYPE

#define TEST_T_DECLARE_TOOLS(T, type)                                          \
    TEST_T_API char *TYPE_##T##_TO_STR(type value);                                       \
    TEST_T_API int COMPARE_N_TYPE_##T(const void *first, const void *second);             \
    TEST_T_API void COPY_ARRAY_TYPE_##T(test_t_value_##T *destination,                    \
                                        const test_t_value_##T *source, size_t count);    \
    TEST_T_API type MAX_ARRAY_TYPE_##T(const test_t_value_##T *array, size_t count);      \
    TEST_T_API type MIN_ARRAY_TYPE_##T(const test_t_value_##T *array, size_t count);      \
    TEST_T_API size_t ARG_MAX_ARRAY_TYPE_##T(const test_t_value_##T *array, size_t count); \
    TEST_T_API size_t ARG_MIN_ARRAY_TYPE_##T(const test_t_value_##T *array, size_t count);

TEST_T_FOR_EACH_TYPE(TEST_T_DECLARE_TOOLS)
#undef TEST_T_DECLARE_TOOLS

/* Durations between two clock readings, later minus earlier. Any field
 * values are accepted: the field differences are taken exactly, so the
 * doubles are always finite, and a nanosecond count beyond the range of
 * long saturates to LONG_MAX or LONG_MIN. */
TEST_T_API double diff_timespec_seconds(struct timespec later, struct timespec earlier);
TEST_T_API double diff_timespec_milliseconds(struct timespec later, struct timespec earlier);
TEST_T_API long diff_timespec_nanoseconds(struct timespec later, struct timespec earlier);

/* Moves the terminal cursor: column first, row second. */
TEST_T_API void gotoxy(int column, int row);

#ifdef __cplusplus
}
#endif

#endif
