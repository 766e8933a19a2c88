#ifndef TEST_T_PERMUTATION_T_H
#define TEST_T_PERMUTATION_T_H

#include <stdbool.h>
#include <stddef.h>

#include "tools_t.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TEST_T_DECLARE_PERMUTATION_RECORD(T, type) \
    typedef struct {                               \
        size_t size;                               \
        type *perm;                                \
    } PERMUTATION_TYPE_##T;

TEST_T_FOR_EACH_TYPE(TEST_T_DECLARE_PERMUTATION_RECORD)
#undef TEST_T_DECLARE_PERMUTATION_RECORD

/* Records are two blocks (record, then array) handed to the caller, who
 * releases the array first, then the record, with free. A count of 0, or one
 * whose array cannot be allocated (its byte size overflowing included),
 * gives a null pointer. */
#define TEST_T_DECLARE_PERMUTATION(T, type)                                  \
    TEST_T_API PERMUTATION_TYPE_##T *CREATE_PERMUTATION_TYPE_##T(size_t count); \
    TEST_T_API PERMUTATION_TYPE_SIZE_T *TRANSLATE_TO_SET_THEORIC_SIZE_T_TYPE_##T( \
        const PERMUTATION_TYPE_##T *permutation);                            \
    TEST_T_API bool IS_PERMUTATION_TYPE_##T(const PERMUTATION_TYPE_##T *permutation);

TEST_T_FOR_EACH_TYPE(TEST_T_DECLARE_PERMUTATION)
#undef TEST_T_DECLARE_PERMUTATION

#define TEST_T_DECLARE_PERMUTATION_INDEX(T, type) \
    TEST_T_API bool IS_PERMUTATION_SET_THEORIC_TYPE_##T(const PERMUTATION_TYPE_##T *permutation);

TEST_T_FOR_EACH_INDEX_TYPE(TEST_T_DECLARE_PERMUTATION_INDEX)
#undef TEST_T_DECLARE_PERMUTATION_INDEX

#ifdef __cplusplus
}
#endif

#endif
