/*
 * Checks the library's value texts, comparators, array extremes, copies, time differences and
 * cursor positioning against worked values. Typed tests run one body per element type on the
 * values of samples(), whose ascending order the expected signs and positions rely on. The
 * floating-point cases turn on an equality window: two values compare equal when their scaled
 * difference lies strictly between -1 and 1, and the extremes follow the same rule. Number and
 * character texts are owned by the test and freed here, whereas the string form hands back its
 * argument.
 */
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include "tags.hpp"

namespace {

// Checks one owned value text and releases it.
void expect_text(char *text, const std::string &expected)
{
    // A failed ASSERT leaves only this helper, so the calling test still goes on to its next text.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), expected);
    std::free(text);
}

TEST(ValueText, WorkedValues)
{
    expect_text(TYPE_CHAR_TO_STR('A'), "A");
    expect_text(TYPE_CHAR_TO_STR('\0'), "");
    expect_text(TYPE_U_CHAR_TO_STR('z'), "z");
    expect_text(TYPE_INT_TO_STR(INT_MIN), "-2147483648");
    expect_text(TYPE_U_INT_TO_STR(UINT_MAX), "4294967295");
    expect_text(TYPE_L_INT_TO_STR(LONG_MIN), "-9223372036854775808");
    expect_text(TYPE_U_L_INT_TO_STR(ULONG_MAX), "18446744073709551615");
    expect_text(TYPE_SIZE_T_TO_STR(SIZE_MAX), "18446744073709551615");
    // The digits are those of the nearest float, about 1.0000100136, not of the decimal literal.
    // Floats are written with 10 decimals, the two wider types with 30.
    expect_text(TYPE_FLOAT_TO_STR(1.00001f), "1.0000100136");
    expect_text(TYPE_FLOAT_TO_STR(1.5f), "1.5000000000");
    expect_text(TYPE_DOUBLE_TO_STR(1.0), "1." + std::string(30, '0'));
    expect_text(TYPE_DOUBLE_TO_STR(1.00000001), "1.000000009999999939225290290779");
    expect_text(TYPE_L_DOUBLE_TO_STR(-2.5L), "-2.5" + std::string(29, '0'));
}

TEST(ValueText, StringIsTheArgumentItself)
{
    char text[] = "pear";
    // On char pointers EXPECT_EQ compares addresses, so this demands the same buffer back. It is a
    // local array, so it must not go through expect_text, which would free it.
    EXPECT_EQ(TYPE_STRING_TO_STR(text), text);
    EXPECT_EQ(TYPE_STRING_TO_STR(nullptr), nullptr);
}

// Fixed notation with 30 decimals, never an exponent, however long the text
// (beyond 255 characters from about 1e223 on).
TEST(ValueText, HugeFloatingValuesKeepTheirWholeText)
{
    // `integer_digits` leaves out the minus sign, but `leading` includes it.
    struct {
        char *text;
        size_t integer_digits, decimals;
        const char *leading;
    } cases[] = {
        {TYPE_DOUBLE_TO_STR(1e300), 301, 30, "10000000000000000525"},
        {TYPE_DOUBLE_TO_STR(-DBL_MAX), 309, 30, "-17976931348623157081"},
        {TYPE_L_DOUBLE_TO_STR(1e4000L), 4000, 30, "99999999999999999999654"},
        {TYPE_FLOAT_TO_STR(-FLT_MAX), 39, 10, "-340282346638528859811"},
    };
    for (auto &c : cases) {
        ASSERT_NE(c.text, nullptr);
        const std::string text = c.text;
        // The text is freed as soon as it is copied, because a failed ASSERT below would leave the
        // test before a later free.
        std::free(c.text);
        const size_t sign_width = text[0] == '-' ? 1 : 0;
        // For -DBL_MAX this is 1 + 309 + 1 + 30 = 341 characters: sign, integer digits, point and
        // decimals.
        ASSERT_EQ(text.size(), sign_width + c.integer_digits + 1 + c.decimals) << text;
        EXPECT_EQ(text.compare(0, std::strlen(c.leading), c.leading), 0) << text;
        EXPECT_EQ(text[sign_width + c.integer_digits], '.');
        // Values this large are whole numbers, so nothing but zeros may follow the point.
        EXPECT_EQ(text.find_first_not_of('0', sign_width + c.integer_digits + 1),
                  std::string::npos);
    }
}

template <class Tag> class Tools : public ::testing::Test {};
TYPED_TEST_SUITE(Tools, all_tags, tag_name);

TYPED_TEST(Tools, ComparatorSignsFollowTheOrder)
{
    using V = typename TypeParam::value;
    const std::array<V, 3> s = samples<V>();
    // Sign of compare(sample i, sample j), the samples being ascending.
    const int expected[3][3] = {
        {0, -1, -1},
        {1, 0, -1},
        {1, 1, 0},
    };
    // All nine ordered pairs are compared, so both argument orders are covered. sign() reduces the
    // result to -1, 0 or 1, which leaves its magnitude untested.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(sign(TypeParam::compare(&s[i], &s[j])), expected[i][j])
                << "samples " << i << " and " << j;
}

// Among equal extremes the first wins, and value and position agree.
TYPED_TEST(Tools, ExtremesTakeTheFirstOfEqualOnes)
{
    using V = typename TypeParam::value;
    const std::array<V, 3> s = samples<V>();
    // The greatest sample stands at 1 and 3 and the least at 2 and 4, so the expected positions 1
    // and 2 are the first of each pair.
    const V array[] = {s[1], s[2], s[0], s[2], s[0]};
    EXPECT_EQ(TypeParam::arg_max(array, 5), 1u);
    EXPECT_EQ(TypeParam::arg_min(array, 5), 2u);
    EXPECT_EQ(TypeParam::max(array, 5), array[1]);
    EXPECT_EQ(TypeParam::min(array, 5), array[2]);
    // The single element is the least sample, negative for the signed types, so a maximum that
    // began from zero instead of from the element would be wrong.
    EXPECT_EQ(TypeParam::arg_max(array + 2, 1), 0u);
    EXPECT_EQ(TypeParam::max(array + 2, 1), s[0]);
}

// A null array, or an empty one, yields the zero of the type; element 0 of
// an empty array is not read (here it holds the greatest sample).
TYPED_TEST(Tools, ExtremesOfNoElementsAreZero)
{
    using V = typename TypeParam::value;
    const V array[] = {samples<V>()[2]};
    for (const V *a : {static_cast<const V *>(nullptr), array}) {
        // The null array comes with a count of 3 and the real one with 0, so each condition has to
        // be handled without help from the other.
        const size_t count = a == nullptr ? 3 : 0;
        EXPECT_EQ(TypeParam::max(a, count), V{});
        EXPECT_EQ(TypeParam::min(a, count), V{});
        EXPECT_EQ(TypeParam::arg_max(a, count), 0u);
        EXPECT_EQ(TypeParam::arg_min(a, count), 0u);
    }
}

TYPED_TEST(Tools, CopyOfZeroElementsTouchesNothing)
{
    using V = typename TypeParam::value;
    V destination[] = {samples<V>()[1]};
    TypeParam::copy(destination, nullptr, 0);
    // For strings this compares pointers, which works because samples() gives out the same static
    // buffers on every call.
    EXPECT_EQ(destination[0], samples<V>()[1]);
}

TEST(Copy, ValuesElementByElement)
{
    // These values need the extended format: in a double, 1 + 1e-18 would become 1 and 1e4000
    // infinity, so a copy that passed through double would show.
    const long double source[] = {1.0L + 1e-18L, -3.0L, 1e4000L};
    long double destination[3] = {};
    COPY_ARRAY_TYPE_L_DOUBLE(destination, source, 3);
    // The x87 format keeps its value in 10 bytes and the rest of the element is padding, which a
    // copy need not preserve. The byte comparison therefore stops at 10 and covers element 0 only.
    EXPECT_EQ(std::memcmp(destination, source, 10), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(destination[i], source[i]);

    const int ints[] = {INT_MIN, 0, 7};
    int copied[3] = {};
    COPY_ARRAY_TYPE_INT(copied, ints, 3);
    EXPECT_EQ(std::memcmp(copied, ints, sizeof ints), 0);
}

// Texts are copied into the buffers the destination already points to.
TEST(Copy, StringsCopyTextsIntoExistingBuffers)
{
    char pear[] = "pear", fig[] = "fig";
    char *source[] = {pear, fig};
    // The filler makes any write beyond the copied text visible.
    char first[16] = "xxxxxxxxxxxxxxx", second[16] = "yyyyyyyyyyyyyyy";
    char *destination[] = {first, second};
    COPY_ARRAY_TYPE_STRING(destination, source, 2);
    EXPECT_EQ(destination[0], first);
    EXPECT_EQ(destination[1], second);
    EXPECT_STREQ(first, "pear");
    EXPECT_STREQ(second, "fig");
    // Four bytes are replaced, the three letters and the terminator; the filler after them must
    // remain.
    EXPECT_EQ(std::memcmp(second, "fig\0yyyy", 8), 0);
}

TEST(Comparator, IntegerPairsWhoseDifferenceDoesNotFitAnInt)
{
    // The low 32 bits of 2^32 are all zero, so a difference cut down to an int would make these
    // two values look equal.
    const long l_zero = 0, l_two32 = 1L << 32;
    EXPECT_GT(COMPARE_N_TYPE_L_INT(&l_two32, &l_zero), 0);
    EXPECT_LT(COMPARE_N_TYPE_L_INT(&l_zero, &l_two32), 0);
    const unsigned long u_zero = 0, u_two32 = 1UL << 32;
    EXPECT_GT(COMPARE_N_TYPE_U_L_INT(&u_two32, &u_zero), 0);
    // In unsigned arithmetic 0 - SIZE_MAX wraps to 1, so the sign of a plain difference would put
    // these in the wrong order.
    const size_t s_zero = 0, s_max = SIZE_MAX;
    EXPECT_LT(COMPARE_N_TYPE_SIZE_T(&s_zero, &s_max), 0);
    const unsigned u_small = 1, u_big = 0x80000001u;
    EXPECT_LT(COMPARE_N_TYPE_U_INT(&u_small, &u_big), 0);
}

TEST(Comparator, FloatingWorkedValues)
{
    // Neighbouring floats near 1 are about 1.2e-7 apart, roughly 12 when scaled by 1e8, so here
    // even adjacent floats fall outside the window.
    const float f1 = 1.00001f, f2 = 1.0000101f, f3 = 1.0000103f;
    EXPECT_EQ(COMPARE_N_TYPE_FLOAT(&f1, &f1), 0);
    EXPECT_LT(COMPARE_N_TYPE_FLOAT(&f1, &f2), 0);
    EXPECT_GT(COMPARE_N_TYPE_FLOAT(&f3, &f2), 0);
    // d1 and d2 differ by about 2e-16, or 2e-5 when scaled by 1e11, far inside the window.
    const double d1 = 1.0000000100000002, d2 = 1.00000001, one = 1.0, half = 0.5;
    EXPECT_EQ(COMPARE_N_TYPE_DOUBLE(&d1, &d2), 0);
    EXPECT_GT(COMPARE_N_TYPE_DOUBLE(&one, &half), 0);
    EXPECT_LT(COMPARE_N_TYPE_DOUBLE(&half, &one), 0);
    // 5e-15 scaled by 1e14 is 0.5, inside the window.
    const long double l1 = 1.0L, l2 = 1.0L + 5e-15L;
    EXPECT_EQ(COMPARE_N_TYPE_L_DOUBLE(&l1, &l2), 0);
}

// The factor that turns a difference into window units for each type. It has to agree with the
// comparators, since the edge test derives its values from it.
template <class V> V window_scale();
template <> float window_scale() { return 1e8f; }
template <> double window_scale() { return 1e11; }
template <> long double window_scale() { return 1e14L; }

template <class Tag> class FloatingTools : public ::testing::Test {};
TYPED_TEST_SUITE(FloatingTools, floating_tags, tag_name);

// Both bounds of the window are strict: a scaled difference of exactly 1
// (or -1) is not equal, the next smaller one is.
TYPED_TEST(FloatingTools, WindowEdgesAreStrict)
{
    using V = typename TypeParam::value;
    const V scale = window_scale<V>();
    // 1 / scale is rounded, so its product with scale may land on either side of 1. The first loop
    // climbs until the product reaches 1, and the second steps back down while the next smaller
    // value still reaches it, leaving the smallest such value.
    V edge = V(1) / scale;
    while (scale * edge < V(1))
        edge = std::nextafter(edge, V(1));
    while (scale * std::nextafter(edge, V(0)) >= V(1))
        edge = std::nextafter(edge, V(0));
    // Unless the product is exactly 1, the checks below would not be testing the bound itself.
    ASSERT_EQ(scale * edge, V(1));
    const V zero = 0, inside = std::nextafter(edge, V(0)), minus_edge = -edge;
    EXPECT_GT(TypeParam::compare(&edge, &zero), 0);
    EXPECT_LT(TypeParam::compare(&zero, &edge), 0);
    EXPECT_LT(TypeParam::compare(&minus_edge, &zero), 0);
    EXPECT_EQ(TypeParam::compare(&inside, &zero), 0);
    EXPECT_EQ(TypeParam::compare(&zero, &inside), 0);
}

// NaN is never equal, not even to itself, nor are two like infinities.
TYPED_TEST(FloatingTools, NanAndInfinities)
{
    using V = typename TypeParam::value;
    const V nan = std::numeric_limits<V>::quiet_NaN();
    const V inf = std::numeric_limits<V>::infinity();
    const V minus_inf = -inf, one = 1, big = std::numeric_limits<V>::max();
    // Only inequality is required here, because NaN has no place in the order that would fix a
    // sign.
    for (V x : {nan, inf, minus_inf, one})
        EXPECT_NE(TypeParam::compare(&nan, &x), 0);
    EXPECT_NE(TypeParam::compare(&one, &nan), 0);
    // The difference of two like infinities is NaN, which lies within no window.
    EXPECT_NE(TypeParam::compare(&inf, &inf), 0);
    EXPECT_NE(TypeParam::compare(&minus_inf, &minus_inf), 0);
    EXPECT_GT(TypeParam::compare(&inf, &minus_inf), 0);
    EXPECT_LT(TypeParam::compare(&big, &inf), 0);
    EXPECT_LT(TypeParam::compare(&minus_inf, &one), 0);
}

// Within the window a later, slightly greater (or smaller) value does not
// replace the running extreme.
TEST(Extremes, WindowKeepsTheFirstValue)
{
    // The gap of 5e-12 scales to 0.5, so the greater second value counts as equal and the first is
    // kept. In the next array, 1.5 is far outside the window and does replace 1.0.
    const double close[] = {1.0, 1.0 + 5e-12};
    EXPECT_EQ(MAX_ARRAY_TYPE_DOUBLE(close, 2), 1.0);
    EXPECT_EQ(ARG_MAX_ARRAY_TYPE_DOUBLE(close, 2), 0u);
    const double apart[] = {1.0, 1.5};
    EXPECT_EQ(MAX_ARRAY_TYPE_DOUBLE(apart, 2), 1.5);
    EXPECT_EQ(ARG_MAX_ARRAY_TYPE_DOUBLE(apart, 2), 1u);
    const double down[] = {1.0, 1.0 - 5e-12};
    EXPECT_EQ(ARG_MIN_ARRAY_TYPE_DOUBLE(down, 2), 0u);
}

TEST(Extremes, WorkedValues)
{
    const int a[] = {3, 7, 7, 1}, b[] = {2, 1, 1};
    EXPECT_EQ(ARG_MAX_ARRAY_TYPE_INT(a, 4), 1u);
    EXPECT_EQ(ARG_MIN_ARRAY_TYPE_INT(b, 3), 1u);
    // Read as a signed char, 200 would be -56 and 10 would win.
    const unsigned char u[] = {200, 10};
    EXPECT_EQ(MAX_ARRAY_TYPE_U_CHAR(u, 2), 200);
    const char c[] = {100, -100};
    EXPECT_EQ(MIN_ARRAY_TYPE_CHAR(c, 2), -100);
    char pear[] = "pear", apple[] = "apple", zoo[] = "zoo";
    char *fruit[] = {pear, apple, zoo};
    // The addresses are compared: the result is the array's own pointer, not a copy of the text.
    EXPECT_EQ(MAX_ARRAY_TYPE_STRING(fruit, 3), zoo);
    EXPECT_EQ(ARG_MIN_ARRAY_TYPE_STRING(fruit, 3), 1u);
}

// Equal texts in separate buffers are equal; a null text orders before
// every text, the empty one included, and two nulls are equal.
TEST(Comparator, StringsByTextNullFirst)
{
    char abc[] = "abc", abc_again[] = "abc", abd[] = "abd", empty[] = "";
    // The comparator takes the address of an element, as qsort passes it, so each text needs a
    // pointer variable of its own.
    char *p_abc = abc, *p_again = abc_again, *p_abd = abd, *p_empty = empty, *null = nullptr;
    EXPECT_LT(COMPARE_N_TYPE_STRING(&p_abc, &p_abd), 0);
    EXPECT_EQ(COMPARE_N_TYPE_STRING(&p_abc, &p_again), 0);
    EXPECT_EQ(COMPARE_N_TYPE_STRING(&null, &null), 0);
    for (char *text : {p_empty, p_abc}) {
        EXPECT_LT(COMPARE_N_TYPE_STRING(&null, &text), 0);
        EXPECT_GT(COMPARE_N_TYPE_STRING(&text, &null), 0);
    }
    // The null is the least at position 1, ahead of the empty text at 2.
    char *with_null[] = {p_abc, nullptr, p_empty};
    EXPECT_EQ(ARG_MIN_ARRAY_TYPE_STRING(with_null, 3), 1u);
    EXPECT_EQ(MAX_ARRAY_TYPE_STRING(with_null, 3), p_abc);
}

TEST(Durations, LaterMinusEarlierWithoutBorrow)
{
    // Seconds and nanoseconds are subtracted separately and then combined. In the second row that
    // is 2 s and -500000000 ns, giving 1.5 s with no borrow between the fields.
    struct {
        timespec later, earlier;
        double seconds, milliseconds;
        long nanoseconds;
    } cases[] = {
        {{5, 123}, {5, 123}, 0.0, 0.0, 0},
        {{10, 250000000}, {8, 750000000}, 1.5, 1500.0, 1500000000},
        {{8, 750000000}, {10, 250000000}, -1.5, -1500.0, -1500000000},
        {{3, 1}, {3, 0}, 1e-9, 1e-6, 1},
        {{0, 0}, {0, 1}, -1e-9, -1e-6, -1},
        // Beyond 2^53 ns the nanoseconds are rounded through a double.
        {{1700000000, 999999999}, {1600000000, 0}, 100000000.999999999, 100000000999.999999,
         100000001000000000},
    };
    for (const auto &c : cases) {
        // EXPECT_DOUBLE_EQ tolerates 4 ULPs, since the expected decimals are not built with the
        // formula's own rounding steps.
        EXPECT_DOUBLE_EQ(diff_timespec_seconds(c.later, c.earlier), c.seconds);
        EXPECT_DOUBLE_EQ(diff_timespec_milliseconds(c.later, c.earlier), c.milliseconds);
        // In the last row the true difference is 100000000999999999 ns. Doubles of that size are
        // 16 apart, and the nearest one is 100000001000000000.
        EXPECT_EQ(diff_timespec_nanoseconds(c.later, c.earlier), c.nanoseconds);
    }
    // The very formulas, bit for bit.
    EXPECT_EQ(diff_timespec_seconds({3, 1}, {3, 0}), 1e-9);
    EXPECT_EQ(diff_timespec_milliseconds({3, 1}, {3, 0}), 1e-6);
    EXPECT_EQ(diff_timespec_milliseconds({10, 250000000}, {8, 750000000}),
              2.0 * 1000.0 + 1e-6 * -500000000.0);
}

// Values that no clock gives (fields far apart, nanoseconds outside a
// second): the field differences are exact, the doubles stay finite and the
// nanoseconds saturate at the ends of long.
TEST(Durations, ValuesThatAreNotClockReadings)
{
    // max - min is 2^64 - 1, too large for a long, and becomes 2^64 when rounded to a double; max
    // - 0 likewise becomes 2^63.
    const long max = LONG_MAX, min = LONG_MIN;
    struct {
        timespec later, earlier;
        double seconds, milliseconds;
        long nanoseconds;
    } cases[] = {
        {{max, 0}, {min, 0}, 0x1p64, 0x1p64 * 1000.0, max},
        {{min, 0}, {max, 0}, -0x1p64, -0x1p64 * 1000.0, min},
        {{max, 0}, {0, 0}, 0x1p63, 0x1p63 * 1000.0, max},
        {{min, 0}, {0, 0}, -0x1p63, -0x1p63 * 1000.0, min},
        {{0, max}, {0, min}, 1e-9 * 0x1p64, 1e-6 * 0x1p64, max},
        {{0, min}, {0, max}, 1e-9 * -0x1p64, 1e-6 * -0x1p64, min},
        {{max, max}, {min, min}, 0x1p64 + 1e-9 * 0x1p64, 0x1p64 * 1000.0 + 1e-6 * 0x1p64, max},
        // 2^63 - 1 ns rounds up to 2^63 in the double: one past the range.
        {{9223372036, 854775807}, {0, 0}, 9223372036.0 + 1e-9 * 854775807.0,
         9223372036.0 * 1000.0 + 1e-6 * 854775807.0, max},
        // Exactly -2^63 ns is still in range.
        {{-9223372036, -854775808}, {0, 0}, -9223372036.0 + 1e-9 * -854775808.0,
         -9223372036.0 * 1000.0 + 1e-6 * -854775808.0, min},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "{" << c.later.tv_sec << ", " << c.later.tv_nsec
                                        << "} - {" << c.earlier.tv_sec << ", "
                                        << c.earlier.tv_nsec << "}");
        // Exact equality is possible here because the expected values are written with the same
        // terms and factors as the formula.
        EXPECT_EQ(diff_timespec_seconds(c.later, c.earlier), c.seconds);
        EXPECT_EQ(diff_timespec_milliseconds(c.later, c.earlier), c.milliseconds);
        // A double of 2^63 or more has no long value, so the result must be limited to LONG_MAX
        // before conversion.
        EXPECT_EQ(diff_timespec_nanoseconds(c.later, c.earlier), c.nanoseconds);
    }
}

TEST(Gotoxy, RowFirstThenColumn)
{
    // The arguments are column then row, but the sequence carries the row first. Only the pair 10
    // and 3 can reveal a swap, since 1 and 1 read the same either way.
    for (auto [column, row, expected] :
         {std::tuple{10, 3, "\x1b[3;10f"}, std::tuple{1, 1, "\x1b[1;1f"}}) {
        ::testing::internal::CaptureStdout();
        gotoxy(column, row);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);
    }
}

} // namespace
