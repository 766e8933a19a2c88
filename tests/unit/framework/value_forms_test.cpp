// The rules of the value forms that their reports cannot show whole: the
// 4-ULP equality of floats and doubles, the hex window of a byte
// comparison, and how the byte check counts null and empty operands.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include "check/value_forms.h"
#include "test_t_api.h"
#include "test_t_names.h"

namespace {

// Each pass moves to the next representable value toward positive infinity, so the result lies
// exactly n ULPs above the start. A negative start would creep toward zero instead, which is why
// the table negates the result for its negative row rather than passing -1 in.
template <typename F>
F ulps_above(F value, int n) {
    for (int i = 0; i < n; ++i) value = std::nextafter(value, std::numeric_limits<F>::infinity());
    return value;
}

// One row of the table: `equal` is the verdict expected for the pair in either argument order, and
// `what` names the row in a failure message.
template <typename F>
struct UlpCase {
    const char *what;
    F first, second;
    bool equal;
};

template <typename F>
std::vector<UlpCase<F>> ulp_cases() {
    const F inf = std::numeric_limits<F>::infinity();
    const F nan = std::numeric_limits<F>::quiet_NaN();
    // The largest finite value and infinity have neighbouring bit patterns, 1 ULP apart, so the
    // rule accepts them as equal.
    const F max = std::numeric_limits<F>::max();
    // Around zero one ULP is one denorm_min, so distances add up across the sign: 2 and -2 units
    // are 4 ULPs apart and equal, while 3 and -2 units are 5 apart and not.
    const F denorm = std::numeric_limits<F>::denorm_min();
    return {
        {"+0 and -0", F(0), -F(0), true},
        {"NaN and itself", nan, nan, false},
        {"NaN and a number", nan, F(1), false},
        {"one and itself", F(1), F(1), true},
        {"adjacent values", F(1), ulps_above(F(1), 1), true},
        {"4 ULPs apart", F(1), ulps_above(F(1), 4), true},
        {"5 ULPs apart", F(1), ulps_above(F(1), 5), false},
        {"5 ULPs apart, the other way", ulps_above(F(1), 5), F(1), false},
        {"negative, 4 ULPs apart", -F(1), -ulps_above(F(1), 4), true},
        {"largest finite and infinity", max, inf, true},
        {"infinity and minus infinity", inf, -inf, false},
        {"infinity and itself", inf, inf, true},
        {"smallest denormal and -0", denorm, -F(0), true},
        {"denormals 2 apart across zero", denorm * 2, -denorm * 2, true},
        {"denormals 3 apart across zero", denorm * 3, -denorm * 2, false},
        {"1 and 2", F(1), F(2), false},
    };
}

TEST(UlpRule, Floats) {
    for (const auto &c : ulp_cases<float>()) {
        EXPECT_EQ(c.equal, test_t::almost_equal(c.first, c.second)) << c.what;
        // The swapped call requires the rule to be symmetric, including for the NaN rows.
        EXPECT_EQ(c.equal, test_t::almost_equal(c.second, c.first)) << c.what << ", swapped";
    }
}

TEST(UlpRule, Doubles) {
    for (const auto &c : ulp_cases<double>()) {
        EXPECT_EQ(c.equal, test_t::almost_equal(c.first, c.second)) << c.what;
        EXPECT_EQ(c.equal, test_t::almost_equal(c.second, c.first)) << c.what << ", swapped";
    }
}

TEST(HexWindow, SixteenBytesAroundTheOffset) {
    unsigned char bytes[40];
    // Every value is three times its offset and at most 117, so a dump shows which bytes it took:
    // 3c is 60, the byte at offset 20.
    for (int i = 0; i < 40; ++i) bytes[i] = static_cast<unsigned char>(i * 3);
    // `start` is the offset of the first byte shown. The window begins 8 bytes before the offset
    // where there is room, as 20 gives 12, and is otherwise shifted to stay inside the data:
    // offset 39 of 40 gives 24, which is 40 - 16.
    struct Case {
        const char *what;
        size_t size, offset, start;
        const char *text;
    } cases[] = {
        {"first byte", 40, 0, 0, "[00] 03 06 09 0c 0f 12 15 18 1b 1e 21 24 27 2a 2d"},
        {"last byte", 40, 39, 24, "48 4b 4e 51 54 57 5a 5d 60 63 66 69 6c 6f 72 [75]"},
        {"middle", 40, 20, 12, "24 27 2a 2d 30 33 36 39 [3c] 3f 42 45 48 4b 4e 51"},
        {"fewer bytes than a window", 3, 1, 0, "00 [03] 06"},
        {"one byte", 1, 0, 0, "[00]"},
        {"exactly a window, last byte", 16, 15, 0,
         "00 03 06 09 0c 0f 12 15 18 1b 1e 21 24 27 2a [2d]"},
    };
    for (const Case &c : cases) {
        // No row expects 99, so a call that left `start` unwritten would be noticed.
        size_t start = 99;
        EXPECT_EQ(c.text, test_t::hex_window(bytes, c.size, c.offset, &start)) << c.what;
        EXPECT_EQ(c.start, start) << c.what;
    }
}

// Null and empty operands: what the byte check decides and counts.
TEST(MemCheck, NullAndEmptyOperands) {
    const unsigned char a[4] = {1, 2, 3, 4};
    const unsigned char b[4] = {1, 2, 3, 5};
    // With a nonzero size a null operand fails both EQ and NE. With size 0 EQ passes even on
    // nulls, and NE fails because there is no byte that could differ.
    struct Case {
        const char *what;
        bool equal;
        const void *first, *second;
        size_t size;
        bool passed;
    } cases[] = {
        {"EQ, null first", true, nullptr, a, 4, false},
        {"EQ, null second", true, a, nullptr, 4, false},
        {"NE, both null", false, nullptr, nullptr, 4, false},
        {"EQ, null and size 0", true, nullptr, nullptr, 0, true},
        {"NE, size 0", false, a, b, 0, false},
        {"EQ, same bytes", true, a, a, 4, true},
        {"EQ, last byte differs", true, a, b, 4, false},
        {"NE, last byte differs", false, a, b, 4, true},
    };
    for (const Case &c : cases) {
        // The counters are running totals, so each row is judged by how far they move: one goes up
        // by 1 and the other stays.
        const uint64_t passed_before = count_pass_local, failed_before = count_fail_local;
        testing::internal::CaptureStdout();
        const bool passed = test_t_check_mem(c.equal, c.first, c.second, c.size, "a", "b", "n",
                                             "file.c", 1, "TEST_t____0");
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.passed, passed) << c.what;
        EXPECT_EQ(passed_before + (c.passed ? 1 : 0), count_pass_local) << c.what;
        EXPECT_EQ(failed_before + (c.passed ? 0 : 1), count_fail_local) << c.what;
        EXPECT_EQ(c.passed, out.find("Failure") == std::string::npos) << c.what << ": " << out;
    }
}

}  // namespace
