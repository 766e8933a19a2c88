#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "tags.hpp"

// The allocation-failure case below needs a failing allocator, not a report.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

template <class V> bool same_value(V a, V b)
{
    if constexpr (std::is_floating_point_v<V>)
        return a == b || (std::isnan(a) && std::isnan(b));
    else
        return a == b;
}

template <class Tag>
std::vector<size_t> translated(const std::vector<typename Tag::value> &values)
{
    typename Tag::record *record = make_record<Tag>(values);
    PERMUTATION_TYPE_SIZE_T *index = Tag::translate(record);
    EXPECT_NE(index, nullptr);
    std::vector<size_t> ranks;
    if (index != nullptr) {
        EXPECT_EQ(index->size, values.size());
        ranks = ranks_of(index);
    }
    EXPECT_TRUE(std::equal(values.begin(), values.end(), record->perm, same_value<typename Tag::value>))
        << "the record was changed";
    release(index);
    release(record);
    return ranks;
}

bool is_permutation_of_positions(std::vector<size_t> ranks)
{
    std::sort(ranks.begin(), ranks.end());
    for (size_t i = 0; i < ranks.size(); ++i)
        if (ranks[i] != i)
            return false;
    return true;
}

// The rank scan over a comparator sort: each sorted value claims the first
// unclaimed equal position of the record. Defined where the comparator is a
// consistent order on the values.
template <class Tag> std::vector<size_t> scan_ranks(const std::vector<typename Tag::value> &values)
{
    const size_t n = values.size();
    std::vector<typename Tag::value> sorted = values;
    std::qsort(sorted.data(), n, sizeof sorted[0], Tag::compare);
    std::vector<size_t> ranks(n, SIZE_MAX);
    std::vector<bool> claimed(n, false);
    for (size_t j = 0; j < n; ++j)
        for (size_t k = 0; k < n; ++k)
            if (!claimed[k] && Tag::compare(&values[k], &sorted[j]) == 0) {
                ranks[k] = j;
                claimed[k] = true;
                break;
            }
    return ranks;
}

template <class Tag> class Permutation : public ::testing::Test {};
TYPED_TEST_SUITE(Permutation, all_tags, tag_name);

TYPED_TEST(Permutation, CreationAllocatesTheCount)
{
    EXPECT_EQ(TypeParam::create(0), nullptr);
    typename TypeParam::record *record = TypeParam::create(3);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->size, 3u);
    for (size_t i = 0; i < 3; ++i)
        record->perm[i] = samples<typename TypeParam::value>()[i];
    release(record);
}

TYPED_TEST(Permutation, UnallocatableCountGivesNull)
{
    for (size_t count : unallocatable_counts<typename TypeParam::value>())
        EXPECT_EQ(TypeParam::create(count), nullptr) << count;
}

// A hand-built record whose index form cannot be allocated: null and false,
// before any element is read.
TYPED_TEST(Permutation, TranslationOfAnUnallocatableIndexFormGivesNull)
{
    typename TypeParam::value only = samples<typename TypeParam::value>()[0];
    for (size_t count : unallocatable_counts<size_t>()) {
        typename TypeParam::record record{count, &only};
        EXPECT_EQ(TypeParam::translate(&record), nullptr) << count;
        EXPECT_FALSE(TypeParam::is_permutation(&record)) << count;
    }
}

TYPED_TEST(Permutation, TranslationRanksRepeatsInRecordOrder)
{
    using V = typename TypeParam::value;
    const std::array<V, 3> s = samples<V>();
    const std::vector<V> values = {s[1], s[0], s[2], s[1], s[0]};
    EXPECT_EQ(translated<TypeParam>(values), (std::vector<size_t>{2, 0, 4, 3, 1}));
    typename TypeParam::record *record = make_record<TypeParam>(values);
    EXPECT_TRUE(TypeParam::is_permutation(record));
    release(record);
    EXPECT_EQ(TypeParam::translate(nullptr), nullptr);
    EXPECT_FALSE(TypeParam::is_permutation(nullptr));
}

// Random records with many repeats (and, for floating tags, clusters of
// distinct values all within the equality window) rank exactly as the scan.
template <class V> std::vector<V> consistent_values(std::mt19937 &random, size_t n)
{
    std::vector<V> values(n);
    for (V &v : values) {
        const unsigned k = random() % 12, m = random() % 5;
        if constexpr (std::is_floating_point_v<V>) {
            const V scale = std::is_same_v<V, float> ? V(1e8) : std::is_same_v<V, double> ? V(1e11) : V(1e14L);
            v = V(k) * V(1e-3) + V(m) * V(0.01) / scale;
        } else if constexpr (std::is_pointer_v<V>) {
            // Equal texts in separate buffers, and null texts.
            static char texts[2][12][4];
            if (k == 11) {
                v = nullptr;
            } else {
                char *buffer = texts[m % 2][k];
                buffer[0] = char('a' + k % 4);
                buffer[1] = char('a' + k);
                buffer[2] = '\0';
                v = buffer;
            }
        } else {
            v = static_cast<V>(k * 3);
        }
    }
    return values;
}

TYPED_TEST(Permutation, TranslationMatchesTheRankScanWhereTheOrderIsConsistent)
{
    using V = typename TypeParam::value;
    std::mt19937 random(2024);
    for (size_t n : {1, 2, 7, 150}) {
        const std::vector<V> values = consistent_values<V>(random, n);
        EXPECT_EQ(translated<TypeParam>(values), scan_ranks<TypeParam>(values)) << n << " values";
    }
}

TEST(Translation, WorkedValues)
{
    EXPECT_EQ(translated<tag_CHAR>({'B', 'A', 'Y', 'C', 'D', 'Z'}),
              (std::vector<size_t>{1, 0, 4, 2, 3, 5}));
    EXPECT_EQ(translated<tag_CHAR>({'B', 'A', 'B'}), (std::vector<size_t>{1, 0, 2}));
    EXPECT_EQ(translated<tag_INT>({5, 5, 5}), (std::vector<size_t>{0, 1, 2}));
    char pear[] = "pear", apple[] = "apple", fig[] = "fig";
    EXPECT_EQ(translated<tag_STRING>({pear, apple, fig}), (std::vector<size_t>{2, 0, 1}));
    EXPECT_EQ(translated<tag_STRING>({fig, nullptr, apple, nullptr}),
              (std::vector<size_t>{3, 0, 2, 1}));
    EXPECT_EQ(translated<tag_DOUBLE>({1.0, 1.0 + 5e-12, 0.5}), (std::vector<size_t>{1, 2, 0}));
    EXPECT_EQ(translated<tag_DOUBLE>({1.0 + 5e-12, 1.0, 0.5}), (std::vector<size_t>{1, 2, 0}));
    EXPECT_EQ(translated<tag_L_INT>({1L << 32, 0, LONG_MIN}), (std::vector<size_t>{2, 1, 0}));
}

template <class Tag> class FloatingPermutation : public ::testing::Test {};
TYPED_TEST_SUITE(FloatingPermutation, floating_tags, tag_name);

// NaN and like infinities equal nothing, not even themselves; they still get
// ranks: infinities at their ends, NaN after every number, repeats in record
// order.
TYPED_TEST(FloatingPermutation, TranslationRanksNanAndInfinities)
{
    using V = typename TypeParam::value;
    const V nan = std::numeric_limits<V>::quiet_NaN(), inf = std::numeric_limits<V>::infinity();
    EXPECT_EQ(translated<TypeParam>({nan}), (std::vector<size_t>{0}));
    EXPECT_EQ(translated<TypeParam>({inf}), (std::vector<size_t>{0}));
    EXPECT_EQ(translated<TypeParam>({nan, V(1), nan, -inf, inf, inf, -inf}),
              (std::vector<size_t>{5, 2, 6, 0, 3, 4, 1}));
    typename TypeParam::record *record = make_record<TypeParam>({nan, -nan, inf});
    EXPECT_TRUE(TypeParam::is_permutation(record));
    release(record);
}

// A chain a = b = c under the window with a != c: the group opened by a
// takes b, c starts a group of its own, so c still ranks after a.
TYPED_TEST(FloatingPermutation, TranslationCutsWindowChains)
{
    using V = typename TypeParam::value;
    const V step = std::is_same_v<V, float> ? V(6e-9) : std::is_same_v<V, double> ? V(6e-12) : V(6e-15L);
    const V a = 0, b = step, c = 2 * step;
    ASSERT_EQ(TypeParam::compare(&a, &b), 0);
    ASSERT_EQ(TypeParam::compare(&b, &c), 0);
    ASSERT_LT(TypeParam::compare(&a, &c), 0);
    EXPECT_EQ(translated<TypeParam>({c, b, a}), (std::vector<size_t>{2, 0, 1}));
    EXPECT_EQ(translated<TypeParam>({b, c, a}), (std::vector<size_t>{0, 2, 1}));
}

// Long chains, NaN, infinities and repeats mixed: always a permutation, and
// a value that the comparator puts strictly below another (in both argument
// orders) always ranks below it.
TYPED_TEST(FloatingPermutation, TranslationOfInconsistentValuesIsAPermutation)
{
    using V = typename TypeParam::value;
    const V step = std::is_same_v<V, float> ? V(6e-9) : std::is_same_v<V, double> ? V(6e-12) : V(6e-15L);
    const V specials[] = {std::numeric_limits<V>::quiet_NaN(), std::numeric_limits<V>::infinity(),
                          -std::numeric_limits<V>::infinity()};
    std::mt19937 random(7);
    std::vector<V> values(300);
    for (V &v : values)
        v = random() % 10 == 0 ? specials[random() % 3] : V(random() % 40) * step;
    const std::vector<size_t> ranks = translated<TypeParam>(values);
    ASSERT_TRUE(is_permutation_of_positions(ranks));
    for (size_t i = 0; i < values.size(); ++i)
        for (size_t j = 0; j < values.size(); ++j)
            if (TypeParam::compare(&values[i], &values[j]) < 0 &&
                TypeParam::compare(&values[j], &values[i]) > 0) {
                ASSERT_LT(ranks[i], ranks[j]) << i << " " << j;
            }
    typename TypeParam::record *record = make_record<TypeParam>(values);
    EXPECT_TRUE(TypeParam::is_permutation(record));
    release(record);
}

template <class Tag> class IndexPermutation : public ::testing::Test {};
TYPED_TEST_SUITE(IndexPermutation, index_tags, tag_name);

TYPED_TEST(IndexPermutation, IndexTestAcceptsEachPositionOnce)
{
    using V = typename TypeParam::value;
    const struct {
        std::vector<V> values;
        bool expected;
    } cases[] = {
        {{2, 0, 1}, true}, {{0}, true}, {{}, true},
        {{0, 0, 1}, false}, {{0, 3, 1}, false}, {{1}, false},
    };
    for (const auto &c : cases) {
        std::vector<V> storage = c.values;
        typename TypeParam::record record{storage.size(), storage.data()};
        EXPECT_EQ(TypeParam::is_index(&record), c.expected) << c.values.size() << " elements";
    }
    EXPECT_FALSE(TypeParam::is_index(nullptr));
}

TEST(IndexTest, AllByteValuesInAnyOrder)
{
    std::vector<unsigned char> bytes(256);
    for (size_t i = 0; i < 256; ++i)
        bytes[i] = static_cast<unsigned char>(255 - i);
    PERMUTATION_TYPE_U_CHAR record{bytes.size(), bytes.data()};
    EXPECT_TRUE(IS_PERMUTATION_SET_THEORIC_TYPE_U_CHAR(&record));
    bytes[7] = 0;
    EXPECT_FALSE(IS_PERMUTATION_SET_THEORIC_TYPE_U_CHAR(&record));
}

// The counters cannot be allocated for so large a size: the one message,
// then false, before any element is read.
TEST(IndexTest, CountersThatCannotBeAllocated)
{
    size_t only = 0;
    PERMUTATION_TYPE_SIZE_T record{SIZE_MAX / 4, &only};
    ::testing::internal::CaptureStdout();
    const bool result = IS_PERMUTATION_SET_THEORIC_TYPE_SIZE_T(&record);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "can't alloc count_array_i\n");
    EXPECT_FALSE(result);
}

} // namespace
