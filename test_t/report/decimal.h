// Decimal digits of a count, written without printf or allocation, so
// that the report's hot lines and a signal handler can both use them.
#ifndef TEST_T_REPORT_DECIMAL_H
#define TEST_T_REPORT_DECIMAL_H

#include <cstddef>
#include <cstdint>

namespace test_t {

constexpr size_t max_decimal_size = 21;  // a sign and the 20 digits of 2^64 - 1

// Writes the text of `value` (a '-' first when negative) at `out` and
// returns its length; `out` has room for max_decimal_size bytes.
inline size_t decimal_text(uint64_t value, bool negative, char *out) {
    char digits[20];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    size_t k = 0;
    if (negative) out[k++] = '-';
    while (n > 0) out[k++] = digits[--n];
    return k;
}

inline size_t decimal_text(uint64_t value, char *out) { return decimal_text(value, false, out); }

inline size_t decimal_text(int64_t value, char *out) {
    const bool negative = value < 0;
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return decimal_text(magnitude, negative, out);
}

}  // namespace test_t

#endif
