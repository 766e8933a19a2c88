#ifndef TEST_T_SET_THEORIC_T_H
#define TEST_T_SET_THEORIC_T_H

#include <stdbool.h>
#include <stddef.h>

#include "tools_t.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The arrangement 0, 1, ..., size - 1; size has the element type, so a
 * U_CHAR record holds at most 255 elements and a U_INT one 2^32 - 1.
 * Creation gives a null pointer for a count of 0, a count beyond that limit
 * and a count whose array cannot be allocated. */
#define TEST_T_DECLARE_SET_THEORIC(T, type)                             \
    typedef struct {                                                    \
        type size;                                                      \
        type *perm;                                                     \
    } SET_THEORIC_TYPE_##T;                                             \
    TEST_T_API SET_THEORIC_TYPE_##T *CREATE_SET_THEORIC_TYPE_##T(size_t count); \
    TEST_T_API bool IS_SET_THEORIC_TYPE_##T(const SET_THEORIC_TYPE_##T *set);

TEST_T_FOR_EACH_INDEX_TYPE(TEST_T_DECLARE_SET_THEORIC)
#undef TEST_T_DECLARE_SET_THEORIC

#ifdef __cplusplus
}
#endif

#endif
