// Permutation records, their translation into index (set-theoric) form and
// the permutation tests: one template per operation, members generated from
// TEST_T_FOR_EACH_TYPE and TEST_T_FOR_EACH_INDEX_TYPE.

#include "permutation_t.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "record_blocks.hpp"

namespace {

using test_t_lib::allocate_array;
using test_t_lib::allocate_record;
using test_t_lib::element_of;

template <class Record> Record *create_permutation(size_t count)
{
    return count == 0 ? nullptr : allocate_record<Record>(count);
}

// The order in which positions are sorted: a strict weak order for every
// input, agreeing with the comparator wherever the comparator is one.
// Integers: the comparator's own numeric order. Texts: the comparator itself
// (it is total, nulls first). Floating values: exact numeric order with NaN
// after every number; the equality window is applied afterwards.
template <int (*compare)(const void *, const void *), class T>
bool sorts_before(const T &first, const T &second)
{
    if constexpr (std::is_floating_point_v<T>)
        return first < second || (!std::isnan(first) && std::isnan(second));
    else if constexpr (std::is_integral_v<T>)
        return first < second;
    else
        return compare(&first, &second) < 0;
}

// Rank k is the place of value k in ascending order; equal values take
// successive ranks in record order, the first occurrence the smallest.
// A stable sort of positions gives exactly that for integers and texts.
//
// Floating values compare equal within a window, which is not transitive.
// After the exact sort, a sweep cuts the sorted positions into groups: a
// group opens at its first (smallest) value and takes every following value
// that the comparator finds equal to that one, so all members of a group are
// pairwise equal; each group is then ranked in record order. Where the
// comparator is a consistent order on the input (no NaN, no infinity, no
// chain a = b = c with a != c), the groups are exactly its classes of equal
// values and the ranks those of a rank scan over a comparator sort. Elsewhere
// the result is still a permutation of 0..n-1, and x ranks below y whenever
// the comparator puts x before y and y after x: a chain is cut where it
// leaves its first value's window, and NaN and infinities, equal to nothing,
// each stand alone, NaN last, in record order.
template <int (*compare)(const void *, const void *), class Record>
PERMUTATION_TYPE_SIZE_T *translate(const Record *permutation)
{
    if (permutation == nullptr)
        return nullptr;
    const size_t count = permutation->size;
    const element_of<Record> *values = permutation->perm;
    PERMUTATION_TYPE_SIZE_T *index = allocate_record<PERMUTATION_TYPE_SIZE_T>(count);
    if (index == nullptr)
        return nullptr;
    size_t *order = allocate_array<size_t>(count);
    if (order == nullptr) {
        std::free(index->perm);
        std::free(index);
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order, order + count, [values](size_t a, size_t b) {
        return sorts_before<compare>(values[a], values[b]);
    });
    if constexpr (std::is_floating_point_v<element_of<Record>>) {
        size_t start = 0;
        for (size_t j = 1; j <= count; ++j) {
            if (j < count && compare(&values[order[start]], &values[order[j]]) == 0)
                continue;
            if (!std::is_sorted(order + start, order + j))
                std::sort(order + start, order + j);
            start = j;
        }
    }
    for (size_t j = 0; j < count; ++j)
        index->perm[order[j]] = j;
    std::free(order);
    return index;
}

template <class Record> bool is_index_permutation(const Record *permutation)
{
    if (permutation == nullptr)
        return false;
    const size_t count = permutation->size;
    size_t *seen = static_cast<size_t *>(std::calloc(count == 0 ? 1 : count, sizeof(size_t)));
    if (seen == nullptr) {
        std::puts("can't alloc count_array_i");
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        const size_t v = permutation->perm[i];
        if (v >= count || seen[v] != 0) {
            std::free(seen);
            return false;
        }
        ++seen[v];
    }
    std::free(seen);
    return true;
}

template <int (*compare)(const void *, const void *), class Record>
bool is_permutation(const Record *permutation)
{
    if (permutation == nullptr)
        return false;
    PERMUTATION_TYPE_SIZE_T *index = translate<compare>(permutation);
    if (index == nullptr)
        return false;
    const bool result = is_index_permutation(index);
    std::free(index->perm);
    std::free(index);
    return result;
}

} // namespace

extern "C" {

#define TEST_T_DEFINE_PERMUTATION(T, type)                                                \
    PERMUTATION_TYPE_##T *CREATE_PERMUTATION_TYPE_##T(size_t count)                       \
    {                                                                                     \
        return create_permutation<PERMUTATION_TYPE_##T>(count);                           \
    }                                                                                     \
    PERMUTATION_TYPE_SIZE_T *TRANSLATE_TO_SET_THEORIC_SIZE_T_TYPE_##T(                    \
        const PERMUTATION_TYPE_##T *permutation)                                          \
    {                                                                                     \
        return translate<COMPARE_N_TYPE_##T>(permutation);                                \
    }                                                                                     \
    bool IS_PERMUTATION_TYPE_##T(const PERMUTATION_TYPE_##T *permutation)                 \
    {                                                                                     \
        return is_permutation<COMPARE_N_TYPE_##T>(permutation);                           \
    }

TEST_T_FOR_EACH_TYPE(TEST_T_DEFINE_PERMUTATION)
#undef TEST_T_DEFINE_PERMUTATION

#define TEST_T_DEFINE_PERMUTATION_INDEX(T, type)                                  \
    bool IS_PERMUTATION_SET_THEORIC_TYPE_##T(const PERMUTATION_TYPE_##T *permutation) \
    {                                                                             \
        return is_index_permutation(permutation);                                 \
    }

TEST_T_FOR_EACH_INDEX_TYPE(TEST_T_DEFINE_PERMUTATION_INDEX)
#undef TEST_T_DEFINE_PERMUTATION_INDEX

} // extern "C"
