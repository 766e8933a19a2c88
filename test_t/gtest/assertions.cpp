// The failure texts of the GoogleTest forms, worded as GoogleTest words
// them, and the comparisons that are not templates.
#include <cxxabi.h>
#include <strings.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "core/thread_owned.h"

namespace testing {
namespace internal {

// Decides the comparisons that need no template and words their failures. A helper returns
// AssertionSuccess at once when its condition holds, and only otherwise prints the operands and
// builds an AssertionResult, so passing checks cost no formatting. Equality failures share
// EqFailure, which leaves out "Which is" when a value prints just like its expression, as the
// literal 5 does. Text comparisons go through same_text, and float and double ones through
// almost_equal, which measures distance in representable values.
AssertionResult EqFailure(const char *lhs_expression, const char *rhs_expression,
                          const std::string &lhs_value, const std::string &rhs_value,
                          bool ignoring_case) {
    std::string text = "Expected equality of these values:\n  ";
    text += lhs_expression;
    if (lhs_value != lhs_expression) text += "\n    Which is: " + lhs_value;
    text += "\n  ";
    text += rhs_expression;
    if (rhs_value != rhs_expression) text += "\n    Which is: " + rhs_value;
    if (ignoring_case) text += "\nIgnoring case";
    return AssertionFailure() << text;
}

// Takes the values already printed, so one function can serve operands of different types.
AssertionResult OpFailure(const char *expr1, const char *expr2, const char *op,
                          const std::string &value1, const std::string &value2) {
    return AssertionFailure() << "Expected: (" << expr1 << ") " << op << " (" << expr2
                              << "), actual: " << value1 << " vs " << value2;
}

const char *BooleanFailureText(const char *expression, const char *actual, const char *expected,
                               const char *explanation) {
    // The returned pointer leads into this thread's own string: it holds until the next call on
    // the same thread or the thread's end, so a caller that needs the text longer must copy it.
    // Other threads have their own string and do not disturb it.
    thread_local test_t::ThreadOwned<std::string> owned_text;
    std::string &text = *owned_text;
    text = std::string("Value of: ") + expression + "\n  Actual: " + actual;
    if (explanation != nullptr && *explanation != '\0') text += std::string(" (") + explanation + ")";
    text += "\nExpected: ";
    text += expected;
    return text.c_str();
}

namespace {

std::string quoted(const char *text) {
    // Null is handled before strlen, which must not be given it.
    if (text == nullptr) return "NULL";
    std::ostringstream out;
    PrintStringTo(text, strlen(text), &out);
    return out.str();
}

std::string quoted(const wchar_t *text) {
    if (text == nullptr) return "NULL";
    std::ostringstream out;
    PrintWideStringTo(text, wcslen(text), &out);
    return out.str();
}

// Null equals only null: two null pointers are the same text, but null and "" are not. The test
// must come first because strcmp and strcasecmp may not be given null.
bool same_text(const char *s1, const char *s2, bool ignoring_case) {
    if (s1 == nullptr || s2 == nullptr) return s1 == s2;
    return (ignoring_case ? strcasecmp(s1, s2) : strcmp(s1, s2)) == 0;
}

bool same_text(const wchar_t *s1, const wchar_t *s2) {
    if (s1 == nullptr || s2 == nullptr) return s1 == s2;
    return wcscmp(s1, s2) == 0;
}

}  // namespace

AssertionResult CmpHelperSTREQ(const char *e1, const char *e2, const char *s1, const char *s2) {
    if (same_text(s1, s2, false)) return AssertionSuccess();
    return EqFailure(e1, e2, quoted(s1), quoted(s2), false);
}

AssertionResult CmpHelperSTRCASEEQ(const char *e1, const char *e2, const char *s1, const char *s2) {
    if (same_text(s1, s2, true)) return AssertionSuccess();
    return EqFailure(e1, e2, quoted(s1), quoted(s2), true);
}

AssertionResult CmpHelperSTRNE(const char *e1, const char *e2, const char *s1, const char *s2) {
    if (!same_text(s1, s2, false)) return AssertionSuccess();
    return AssertionFailure() << "Expected: (" << e1 << ") != (" << e2 << "), actual: "
                              << quoted(s1) << " vs " << quoted(s2);
}

AssertionResult CmpHelperSTRCASENE(const char *e1, const char *e2, const char *s1, const char *s2) {
    if (!same_text(s1, s2, true)) return AssertionSuccess();
    return AssertionFailure() << "Expected: (" << e1 << ") != (" << e2
                              << ") (ignoring case), actual: " << quoted(s1) << " vs "
                              << quoted(s2);
}

AssertionResult CmpHelperSTREQ(const char *e1, const char *e2, const wchar_t *s1,
                               const wchar_t *s2) {
    if (same_text(s1, s2)) return AssertionSuccess();
    return EqFailure(e1, e2, quoted(s1), quoted(s2), false);
}

AssertionResult CmpHelperSTRNE(const char *e1, const char *e2, const wchar_t *s1,
                               const wchar_t *s2) {
    if (!same_text(s1, s2)) return AssertionSuccess();
    return AssertionFailure() << "Expected: (" << e1 << ") != (" << e2 << "), actual: "
                              << quoted(s1) << " vs " << quoted(s2);
}

namespace {

// Floating values as ordered integers: adjacent values differ by one.
template <class Raw, class Bits>
Bits biased(Raw value) {
    Bits bits;
    // Copying the bytes reads the bit pattern without breaking the aliasing rules; Raw and Bits
    // must have the same size.
    memcpy(&bits, &value, sizeof bits);
    constexpr Bits sign = Bits(1) << (sizeof(Bits) * 8 - 1);
    // Negative values are negated and the others get the top bit, which puts both on one rising
    // scale. For float, +0 (0x00000000) and -0 (0x80000000) both become 0x80000000, the smallest
    // positive value becomes 0x80000001 and the smallest negative one 0x7FFFFFFF, so the order
    // holds across zero.
    return (bits & sign) != 0 ? ~bits + 1 : bits | sign;
}

template <class Raw, class Bits>
bool almost_equal(Raw lhs, Raw rhs) {
    // A NaN equals nothing, itself included; without this line two NaNs with the same bits would
    // be at distance 0 and pass.
    if (std::isnan(lhs) || std::isnan(rhs)) return false;
    const Bits a = biased<Raw, Bits>(lhs), b = biased<Raw, Bits>(rhs);
    // The smaller is taken from the larger because the type is unsigned and a negative difference
    // would wrap. Up to 4 steps count as equal: for 1.0f, whose next value is about 1.00000012,
    // that reaches about 1.00000048.
    return (a >= b ? a - b : b - a) <= 4;
}

template <class Raw>
std::string precise(Raw value) {
    std::ostringstream out;
    // Two digits beyond digits10 give 8 for float and 17 for double, so that values a few steps
    // apart do not tend to print alike in a failure.
    out << std::setprecision(std::numeric_limits<Raw>::digits10 + 2) << value;
    return out.str();
}

template <class Raw, class Bits>
AssertionResult floating_eq(const char *e1, const char *e2, Raw lhs, Raw rhs) {
    if (almost_equal<Raw, Bits>(lhs, rhs)) return AssertionSuccess();
    return EqFailure(e1, e2, precise(lhs), precise(rhs), false);
}

template <class Raw, class Bits>
AssertionResult floating_le(const char *e1, const char *e2, Raw val1, Raw val2) {
    // The second test lets val1 be slightly larger than val2, by at most 4 steps. With a NaN on
    // either side both tests are false, so the check fails.
    if (val1 < val2 || almost_equal<Raw, Bits>(val1, val2)) return AssertionSuccess();
    return AssertionFailure() << "Expected: (" << e1 << ") <= (" << e2 << ")\n  Actual: "
                              << precise(val1) << " vs " << precise(val2);
}

}  // namespace

AssertionResult CmpHelperFloatingPointEQ(const char *e1, const char *e2, float lhs, float rhs) {
    return floating_eq<float, uint32_t>(e1, e2, lhs, rhs);
}
AssertionResult CmpHelperFloatingPointEQ(const char *e1, const char *e2, double lhs, double rhs) {
    return floating_eq<double, uint64_t>(e1, e2, lhs, rhs);
}
// The specialisations serve calls that name the type, as in CmpHelperFloatingPointEQ<float>, which
// cannot pick the plain overloads above. Both kinds must give the same answer, so a change to one
// belongs in the other.
template <>
AssertionResult CmpHelperFloatingPointEQ<float>(const char *e1, const char *e2, float lhs,
                                                float rhs) {
    return floating_eq<float, uint32_t>(e1, e2, lhs, rhs);
}
template <>
AssertionResult CmpHelperFloatingPointEQ<double>(const char *e1, const char *e2, double lhs,
                                                 double rhs) {
    return floating_eq<double, uint64_t>(e1, e2, lhs, rhs);
}

AssertionResult DoubleNearPredFormat(const char *expr1, const char *expr2,
                                     const char *abs_error_expr, double val1, double val2,
                                     double abs_error) {
    const double diff = std::fabs(val1 - val2);
    // A difference equal to the bound passes. A NaN operand makes the difference NaN, the
    // comparison false and the check a failure.
    if (diff <= abs_error) return AssertionSuccess();
    return AssertionFailure() << "The difference between " << expr1 << " and " << expr2
                              << " is " << diff << ", which exceeds " << abs_error_expr
                              << ", where\n"
                              << expr1 << " evaluates to " << val1 << ",\n"
                              << expr2 << " evaluates to " << val2 << ", and\n"
                              << abs_error_expr << " evaluates to " << abs_error << ".";
}

std::string DemangledName(const char *mangled) {
    int status = 0;
    // With no buffer given, the result comes from malloc and must be freed, after it has been
    // copied. When the name cannot be demangled, the mangled one is returned; free accepts the
    // null pointer left then.
    char *name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string result = status == 0 && name != nullptr ? name : mangled;
    free(name);
    return result;
}

std::string DescribeCurrentException(const char *otherwise) {
    try {
        // Throws the exception being handled again to learn its type, so this must be called from
        // within a catch handler; with no exception in flight, the program would terminate.
        throw;
    } catch (const std::exception &e) {
        return " " + DemangledName(typeid(e).name()) + " with description \"" + e.what() + "\".";
    } catch (...) {
        return otherwise;
    }
}

}  // namespace internal

std::string *AssertionResult::Copy(const std::string &text) { return new std::string(text); }
void AssertionResult::Release(std::string *text) { delete text; }
void AssertionResult::Append(const std::string &text) {
    // The message stays null until text is first appended, so a result without a message allocates
    // nothing.
    if (message_ == nullptr) message_ = new std::string;
    message_->append(text);
}

AssertionResult FloatLE(const char *expr1, const char *expr2, float val1, float val2) {
    return internal::floating_le<float, uint32_t>(expr1, expr2, val1, val2);
}

AssertionResult DoubleLE(const char *expr1, const char *expr2, double val1, double val2) {
    return internal::floating_le<double, uint64_t>(expr1, expr2, val1, val2);
}

}  // namespace testing
