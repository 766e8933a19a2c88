// The rules of the value forms that have tables of their own.
#ifndef TEST_T_CHECK_VALUE_FORMS_H
#define TEST_T_CHECK_VALUE_FORMS_H

#include <cstddef>
#include <string>

namespace test_t {

// The ULP rule of EXPECT_FLOAT_EQ and EXPECT_DOUBLE_EQ: within 4 units in
// the last place on the sign-and-magnitude order; NaN is never equal.
bool almost_equal(float first, float second);
bool almost_equal(double first, double second);
// Up to 16 bytes around offset, in hex, the byte at offset in brackets;
// start receives the offset of the first byte shown.
std::string hex_window(const unsigned char *bytes, size_t size, size_t offset, size_t *start);

}  // namespace test_t

#endif
