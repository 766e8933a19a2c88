// The readers of numbers and texts out of labels, body names and option
// words.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include "test_t_api.h"
#include "test_t_names.h"

namespace {

struct NumberCase {
    const char *text;
    int64_t expected;
};

void PrintTo(const NumberCase &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class TestNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TestNumber, ReadsTheNumberAtTheEnd) {
    EXPECT_EQ(extract_num__f(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    LabelsAndBodyNames, TestNumber,
    ::testing::Values(
        NumberCase{"TEST(sleep): test N\xC2\xB0 14|", 14},
        NumberCase{"TEST(): test N\xC2\xB0 6|", 6},
        NumberCase{"TEST(size_permutation2): test N\xC2\xB0 0|", 0},
        NumberCase{"TEST_lessThan____13", 13},
        NumberCase{"TEST_float_equal____4", 4},
        NumberCase{"TEST_____6", 6},
        NumberCase{"TEST_____10", 10},
        // The name's own digits stand before the stop and do not count.
        NumberCase{"TEST_a1____2", 2},
        NumberCase{"TEST(a1): test N\xC2\xB0 2|", 2},
        // A "|" discards what was read behind it.
        NumberCase{"12|34", 12},
        // Letters are passed over; a blank, "_" or "=" ends the scan.
        NumberCase{"1a2", 12},
        NumberCase{"x=12", 12},
        NumberCase{"9 7", 7},
        NumberCase{"abc", 0},
        NumberCase{"", 0},
        NumberCase{"TEST____", 0},
        NumberCase{"9223372036854775807", INT64_MAX},
        NumberCase{"00000000000000000000000000000042", 42},
        // Too large for any test number: no number, not a wrapped value.
        NumberCase{"TEST_x____99999999999999999999", -1},
        NumberCase{"9223372036854775808", -1}));

class OptionNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(OptionNumber, ReadsTheDigitsBehindTheLastEqualSign) {
    EXPECT_EQ(extract_num_after_equal_symbole_in_string(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    OptionWords, OptionNumber,
    ::testing::Values(
        NumberCase{"-p4", 4}, NumberCase{"-p=4", 4}, NumberCase{"--parallel=4", 4},
        NumberCase{"4", 4}, NumberCase{"-p12x", 12}, NumberCase{"x1y2", 12},
        NumberCase{"-w100", 100}, NumberCase{"--width=100", 100},
        // Without "=" a sum of 0 means no number; behind "=" it is 0.
        NumberCase{"-p0", -1}, NumberCase{"--parallel", -1}, NumberCase{"", -1},
        NumberCase{"000", -1}, NumberCase{"-w=0", 0}, NumberCase{"-p=", 0},
        NumberCase{"=", 0}, NumberCase{"-p=abc", 0},
        // Only the digits behind the last "=" count.
        NumberCase{"a1=2", 2}, NumberCase{"7=1=2", 2}, NumberCase{"3=", 0},
        // Leading zeros are fine, however many.
        NumberCase{"-p=00000000000000000000004", 4},
        NumberCase{"00000000000000000000000000009223372036854775807", INT64_MAX},
        // Beyond the largest signed 64-bit value: invalid, not wrapped.
        NumberCase{"9223372036854775808", -2},
        NumberCase{"-p=9223372036854775808", -2},
        NumberCase{"99999999999999999999", -2},
        NumberCase{"-p=100000000000000000000000000", -2},
        NumberCase{"--width=18446744073709551617", -2}));

struct TextCase {
    const char *text;
    int rest_at;  // offset of the result in the text, -1 for none
};

void PrintTo(const TextCase &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class OptionText : public ::testing::TestWithParam<TextCase> {};

TEST_P(OptionText, PointsBehindTheFirstEqualSignBeforeTheLastCharacter) {
    std::string buffer = GetParam().text;
    char *text = &buffer[0];
    char *rest = extract_string_after_equal_symbole_in_string(text);
    if (GetParam().rest_at < 0) {
        EXPECT_EQ(rest, nullptr);
    } else {
        EXPECT_EQ(rest, text + GetParam().rest_at);  // into the text, not a copy
    }
}

INSTANTIATE_TEST_SUITE_P(
    OptionWords, OptionText,
    ::testing::Values(TextCase{"-s=out.txt", 3}, TextCase{"--savelog=out.txt", 10},
                      TextCase{"-t=nanosecond", 3}, TextCase{"a=b=c", 2},
                      TextCase{"=x", 1}, TextCase{"==", 1},
                      // An "=" in last place does not count.
                      TextCase{"-s=", -1}, TextCase{"x=", -1}, TextCase{"=", -1},
                      TextCase{"-s", -1}, TextCase{"--savelog", -1}, TextCase{"", -1}));

}  // namespace
