// The numbers of the command line and the variables: a number read from
// its last digit to its first, which notes when it no longer fits in 63
// bits instead of overflowing, and a whole decimal number read strictly.
#ifndef TEST_T_CORE_NUMBER_H
#define TEST_T_CORE_NUMBER_H

#include <cstdint>
#include <cstring>

namespace test_t {

struct BackwardNumber {
    int64_t sum = 0;
    int64_t place = 1;
    bool place_beyond = false;
    bool overflow = false;
    void add_digit(char c) {
        const int64_t d = c - '0';
        if (d != 0) {
            if (place_beyond || place > (INT64_MAX - sum) / d)
                overflow = true;
            else
                sum += d * place;
        }
        if (place > INT64_MAX / 10)
            place_beyond = true;
        else
            place *= 10;
    }
};

// The text [text, end) as a whole decimal number without sign; false on
// anything else or overflow.
inline bool read_unsigned(const char *text, const char *end, uint64_t &value) {
    if (text == end) return false;
    value = 0;
    for (const char *c = text; c != end; ++c) {
        if (*c < '0' || *c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(*c - '0');
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

inline bool read_unsigned(const char *text, uint64_t &value) {
    return read_unsigned(text, text + strlen(text), value);
}

}  // namespace test_t

#endif
