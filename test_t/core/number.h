// A number read from its last digit to its first, which notes when it no
// longer fits in 63 bits instead of overflowing.
#ifndef TEST_T_CORE_NUMBER_H
#define TEST_T_CORE_NUMBER_H

#include <cstdint>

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

}  // namespace test_t

#endif
