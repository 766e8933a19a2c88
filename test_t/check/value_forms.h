// The rules of the value forms that have tables of their own.
#ifndef TEST_T_CHECK_VALUE_FORMS_H
#define TEST_T_CHECK_VALUE_FORMS_H

#include <cstddef>
#include <initializer_list>
#include <string>

namespace test_t {

// The ULP rule of EXPECT_FLOAT_EQ and EXPECT_DOUBLE_EQ: within 4 units in
// the last place on the sign-and-magnitude order; NaN is never equal.
bool almost_equal(float first, float second);
bool almost_equal(double first, double second);
// "<file>:<line>:<func>(): Failure\nExpected: <expected> :\n" and the
// lines, each but the last closed by " \n", the last by "\n\n".
std::string failure(const char *file, int line, const char *func, const std::string &expected,
                    std::initializer_list<std::string> lines);
// "Value of <text>: <value>"
std::string value_line(const char *text, const std::string &value);
// Counts and reports a comparison of two values in the layout of the
// comparison failure message.
bool two_values_form(bool passed, const std::string &first_value, const std::string &second_value,
                     const char *op_text, const char *first_text, const char *second_text,
                     const char *file, int line, const char *func);
// Up to 16 bytes around offset, in hex, the byte at offset in brackets;
// start receives the offset of the first byte shown.
std::string hex_window(const unsigned char *bytes, size_t size, size_t offset, size_t *start);

}  // namespace test_t

#endif
