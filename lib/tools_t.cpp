// Typed value tools: value text, comparators, array copy and extremes for
// every type tag, durations and cursor positioning.
//
// Each family is one template below; the extern "C" members are generated
// from TEST_T_FOR_EACH_TYPE at the end of the file. The element type picks
// the policy: exact order for integers, a scaled equality window for
// floating types, text order for strings.

#include "tools_t.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

// The conversion of each element type and the block its text is formatted
// into. size_t is unsigned long here, so TYPE_SIZE_T shares its row.
template <class T> struct text_form;
#define TEST_T_TEXT_FORM(type, conversion, block)                  \
    template <> struct text_form<type> {                           \
        static constexpr const char *format = conversion;          \
        static constexpr size_t buffer = block;                    \
    };
TEST_T_TEXT_FORM(char, "%c", 2)
TEST_T_TEXT_FORM(unsigned char, "%c", 2)
TEST_T_TEXT_FORM(int, "%d", 22)
TEST_T_TEXT_FORM(unsigned int, "%u", 22)
TEST_T_TEXT_FORM(long, "%ld", 22)
TEST_T_TEXT_FORM(unsigned long, "%lu", 22)
TEST_T_TEXT_FORM(float, "%.10f", 128)
TEST_T_TEXT_FORM(double, "%.30lf", 256)
TEST_T_TEXT_FORM(long double, "%.30Lf", 256)
#undef TEST_T_TEXT_FORM

// Scale of the equality window, exact in each floating type.
template <class T> constexpr T window_scale = T(0);
template <> constexpr float window_scale<float> = 1e8f;
template <> constexpr double window_scale<double> = 1e11;
template <> constexpr long double window_scale<long double> = 1e14L;

template <class T> char *value_text(T value)
{
    if constexpr (std::is_pointer_v<T>) {
        return value;
    } else {
        using form = text_form<T>;
        // float widens to double as every variadic argument does. The block
        // grows past its usual size only for texts that would not fit
        // (doubles of about 1e223 and above), so no text is ever cut.
        char *text = static_cast<char *>(std::malloc(form::buffer));
        if (text == nullptr)
            return nullptr;
        const int length = std::snprintf(text, form::buffer, form::format, value);
        if (length >= 0 && static_cast<size_t>(length) >= form::buffer) {
            const size_t size = static_cast<size_t>(length) + 1;
            char *larger = static_cast<char *>(std::realloc(text, size));
            if (larger == nullptr) {
                std::free(text);
                return nullptr;
            }
            text = larger;
            std::snprintf(text, size, form::format, value);
        }
        return text;
    }
}

// Three-way comparison; only the sign is meaningful.
template <class T> int compare_values(T first, T second)
{
    if constexpr (std::is_pointer_v<T>) {
        // A null text orders before every text; two nulls are equal.
        if (first == nullptr || second == nullptr)
            return (first != nullptr) - (second != nullptr);
        const int order = std::strcmp(first, second);
        return (order > 0) - (order < 0);
    } else if constexpr (std::is_floating_point_v<T>) {
        // The difference is rounded to T before it is scaled.
        const T difference = first - second;
        const T d = window_scale<T> * difference;
        if (d > T(-1) && d < T(1))
            return 0;
        if (d <= T(-1))
            return -1;
        if (d >= T(1))
            return 1;
        // d is NaN: never equal. A NaN orders after every number.
        return (std::isnan(second) && !std::isnan(first)) ? -1 : 1;
    } else {
        // No subtraction: its narrowing would flip signs of distant values.
        return (first > second) - (first < second);
    }
}

template <class T> int compare_elements(const void *first, const void *second)
{
    return compare_values(*static_cast<const T *>(first), *static_cast<const T *>(second));
}

template <class T> void copy_array(T *destination, const T *source, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if constexpr (std::is_pointer_v<T>)
            std::strcpy(destination[i], source[i]);
        else
            destination[i] = source[i];
    }
}

// Position of the first greatest (or least) element: a later element
// replaces the running one only when strictly beyond it.
template <bool greatest, class T> size_t arg_extreme(const T *array, size_t count)
{
    size_t best = 0;
    if (array == nullptr)
        return best;
    for (size_t i = 0; i < count; ++i) {
        const int order = compare_values(array[best], array[i]);
        if (greatest ? order < 0 : order > 0)
            best = i;
    }
    return best;
}

template <bool greatest, class T> T extreme(const T *array, size_t count)
{
    if (array == nullptr || count == 0)
        return T{};
    return array[arg_extreme<greatest>(array, count)];
}

struct clock_difference {
    double seconds;
    double nanoseconds;
};

__extension__ typedef __int128 wide_integer;

// No borrow between the fields: the durations are linear in both. Each
// difference is exact in 128 bits whatever the fields hold, then rounded
// once to double; for clock readings that is the 64-bit difference itself.
clock_difference difference(struct timespec later, struct timespec earlier)
{
    const wide_integer seconds = wide_integer(later.tv_sec) - wide_integer(earlier.tv_sec);
    const wide_integer nanoseconds = wide_integer(later.tv_nsec) - wide_integer(earlier.tv_nsec);
    return {static_cast<double>(seconds), static_cast<double>(nanoseconds)};
}

} // namespace

extern "C" {

#define TEST_T_DEFINE_TOOLS(T, type)                                                       \
    char *TYPE_##T##_TO_STR(type value) { return value_text(value); }                      \
    int COMPARE_N_TYPE_##T(const void *first, const void *second)                          \
    {                                                                                      \
        return compare_elements<type>(first, second);                                      \
    }                                                                                      \
    void COPY_ARRAY_TYPE_##T(test_t_value_##T *destination, const test_t_value_##T *source, \
                             size_t count)                                                 \
    {                                                                                      \
        copy_array(destination, source, count);                                           \
    }                                                                                      \
    type MAX_ARRAY_TYPE_##T(const test_t_value_##T *array, size_t count)                   \
    {                                                                                      \
        return extreme<true>(array, count);                                                \
    }                                                                                      \
    type MIN_ARRAY_TYPE_##T(const test_t_value_##T *array, size_t count)                   \
    {                                                                                      \
        return extreme<false>(array, count);                                               \
    }                                                                                      \
    size_t ARG_MAX_ARRAY_TYPE_##T(const test_t_value_##T *array, size_t count)             \
    {                                                                                      \
        return arg_extreme<true>(array, count);                                            \
    }                                                                                      \
    size_t ARG_MIN_ARRAY_TYPE_##T(const test_t_value_##T *array, size_t count)             \
    {                                                                                      \
        return arg_extreme<false>(array, count);                                           \
    }

TEST_T_FOR_EACH_TYPE(TEST_T_DEFINE_TOOLS)
#undef TEST_T_DEFINE_TOOLS

double diff_timespec_seconds(struct timespec later, struct timespec earlier)
{
    const clock_difference d = difference(later, earlier);
    return d.seconds + 1e-9 * d.nanoseconds;
}

double diff_timespec_milliseconds(struct timespec later, struct timespec earlier)
{
    const clock_difference d = difference(later, earlier);
    return d.seconds * 1000.0 + 1e-6 * d.nanoseconds;
}

long diff_timespec_nanoseconds(struct timespec later, struct timespec earlier)
{
    const clock_difference d = difference(later, earlier);
    const double nanoseconds = d.seconds * 1e9 + d.nanoseconds;
    // Saturate where a cast to long would be undefined; -2^63 itself fits.
    if (nanoseconds >= 0x1p63)
        return LONG_MAX;
    if (nanoseconds < -0x1p63)
        return LONG_MIN;
    return static_cast<long>(nanoseconds);
}

void gotoxy(int column, int row)
{
    std::printf("%c[%d;%df", 27, row, column);
}

} // extern "C"
