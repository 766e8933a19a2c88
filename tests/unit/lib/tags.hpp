// The library's families gathered per type tag, for typed tests.
#ifndef TEST_T_TESTS_UNIT_LIB_TAGS_HPP
#define TEST_T_TESTS_UNIT_LIB_TAGS_HPP

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "permutation_t.h"
#include "set_theoric_t.h"
#include "tools_t.h"

#define TEST_T_TAG(T, type)                                           \
    struct tag_##T {                                                  \
        using value = type;                                           \
        using record = PERMUTATION_TYPE_##T;                          \
        static constexpr const char *name = #T;                       \
        static constexpr auto compare = COMPARE_N_TYPE_##T;           \
        static constexpr auto copy = COPY_ARRAY_TYPE_##T;             \
        static constexpr auto max = MAX_ARRAY_TYPE_##T;               \
        static constexpr auto min = MIN_ARRAY_TYPE_##T;               \
        static constexpr auto arg_max = ARG_MAX_ARRAY_TYPE_##T;       \
        static constexpr auto arg_min = ARG_MIN_ARRAY_TYPE_##T;       \
        static constexpr auto create = CREATE_PERMUTATION_TYPE_##T;   \
        static constexpr auto translate = TRANSLATE_TO_SET_THEORIC_SIZE_T_TYPE_##T; \
        static constexpr auto is_permutation = IS_PERMUTATION_TYPE_##T; \
    };
TEST_T_FOR_EACH_TYPE(TEST_T_TAG)
#undef TEST_T_TAG

#define TEST_T_INDEX_TAG(T, type)                                          \
    struct index_tag_##T {                                                 \
        using value = type;                                                \
        using set = SET_THEORIC_TYPE_##T;                                  \
        using record = PERMUTATION_TYPE_##T;                               \
        static constexpr const char *name = #T;                            \
        static constexpr auto create_set = CREATE_SET_THEORIC_TYPE_##T;    \
        static constexpr auto is_set = IS_SET_THEORIC_TYPE_##T;            \
        static constexpr auto is_index = IS_PERMUTATION_SET_THEORIC_TYPE_##T; \
    };
TEST_T_FOR_EACH_INDEX_TYPE(TEST_T_INDEX_TAG)
#undef TEST_T_INDEX_TAG

template <class Ignored, class... Tags> struct tag_list {
    using types = ::testing::Types<Tags...>;
};
#define TEST_T_TAG_NAME(T, type) , tag_##T
#define TEST_T_INDEX_TAG_NAME(T, type) , index_tag_##T
using all_tags = tag_list<void TEST_T_FOR_EACH_TYPE(TEST_T_TAG_NAME)>::types;
using index_tags = tag_list<void TEST_T_FOR_EACH_INDEX_TYPE(TEST_T_INDEX_TAG_NAME)>::types;
using floating_tags = ::testing::Types<tag_FLOAT, tag_DOUBLE, tag_L_DOUBLE>;
#undef TEST_T_TAG_NAME
#undef TEST_T_INDEX_TAG_NAME

struct tag_name {
    template <class Tag> static std::string GetName(int) { return Tag::name; }
};

// Three values per element type, in ascending order and far apart under the
// comparator; pairs whose difference does not fit an int, or overflows when
// scaled, are among them. size_t is unsigned long, so they share a row.
template <class V> std::array<V, 3> samples();
template <> inline std::array<char, 3> samples() { return {-100, 0, 100}; }
template <> inline std::array<unsigned char, 3> samples() { return {1, 2, 200}; }
template <> inline std::array<int, 3> samples() { return {INT_MIN, 1, INT_MAX}; }
template <> inline std::array<unsigned, 3> samples() { return {0, 1, UINT_MAX}; }
template <> inline std::array<long, 3> samples() { return {LONG_MIN, 0, 1L << 32}; }
template <> inline std::array<unsigned long, 3> samples() { return {0, 1UL << 32, ULONG_MAX}; }
template <> inline std::array<float, 3> samples() { return {-1e30f, 1.00001f, 1.0000101f}; }
template <> inline std::array<double, 3> samples() { return {-1e300, 0.5, 1e300}; }
template <> inline std::array<long double, 3> samples()
{
    return {-1e4930L, 1.0L, 1.0L + 1e-13L};
}
template <> inline std::array<char *, 3> samples()
{
    static char empty[] = "", abc[] = "abc", abd[] = "abd";
    return {empty, abc, abd};
}

// Counts that no record can hold: those whose byte size does not fit a
// size_t (the product wraps to 0 or to one element's size), and those just
// below that, which no allocator grants.
template <class V> std::vector<size_t> unallocatable_counts()
{
    std::vector<size_t> counts = {SIZE_MAX, SIZE_MAX / sizeof(V)};
    if (sizeof(V) > 1) {
        counts.push_back(SIZE_MAX / sizeof(V) + 1);
        counts.push_back(SIZE_MAX / sizeof(V) + 2);
    }
    return counts;
}

inline int sign(int x) { return (x > 0) - (x < 0); }

// Copies values into a new record of the tag (released by release()).
template <class Tag> typename Tag::record *make_record(const std::vector<typename Tag::value> &values)
{
    typename Tag::record *record = Tag::create(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        record->perm[i] = values[i];
    return record;
}

template <class Record> void release(Record *record)
{
    if (record != nullptr) {
        std::free(record->perm);
        std::free(record);
    }
}

template <class Record> std::vector<size_t> ranks_of(const Record *index)
{
    return std::vector<size_t>(index->perm, index->perm + index->size);
}

#endif
