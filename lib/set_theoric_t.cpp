// Set-theoric index arrays 0, 1, ..., n - 1 for the unsigned type tags: one
// template per operation, members generated from TEST_T_FOR_EACH_INDEX_TYPE.

#include "set_theoric_t.h"

#include <cstdlib>
#include <limits>

#include "record_blocks.hpp"

namespace {

template <class Record> Record *create_set(size_t count)
{
    using value = decltype(Record::size);
    // The size field has the element type: a count beyond its range cannot
    // be stored, and a counter of that type would never reach it.
    if (count == 0 || count > std::numeric_limits<value>::max())
        return nullptr;
    Record *set = test_t_lib::allocate_record<Record>(count);
    if (set == nullptr)
        return nullptr;
    for (value i = 0; i < set->size; ++i)
        set->perm[i] = i;
    return set;
}

template <class Record> bool is_set(const Record *set)
{
    using value = decltype(Record::size);
    if (set == nullptr || set->size == 0)
        return false;
    for (value i = 0; i < set->size; ++i)
        if (set->perm[i] != i)
            return false;
    return true;
}

} // namespace

extern "C" {

#define TEST_T_DEFINE_SET_THEORIC(T, type)                                \
    SET_THEORIC_TYPE_##T *CREATE_SET_THEORIC_TYPE_##T(size_t count)       \
    {                                                                     \
        return create_set<SET_THEORIC_TYPE_##T>(count);                   \
    }                                                                     \
    bool IS_SET_THEORIC_TYPE_##T(const SET_THEORIC_TYPE_##T *set) { return is_set(set); }

TEST_T_FOR_EACH_INDEX_TYPE(TEST_T_DEFINE_SET_THEORIC)
#undef TEST_T_DEFINE_SET_THEORIC

} // extern "C"
