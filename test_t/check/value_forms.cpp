// The value forms: tolerance and ULP comparisons of floating values, byte
// comparisons, null and address checks, the integer types wider than the
// tags, sized text and the exception forms. Each builds its failure message
// in the comparison message's layout and hands it to report_check.
#include <cxxabi.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>

#include "check/forms.h"
#include "check/value_forms.h"
#include "report/console.h"

namespace test_t {

// The header line needs no values, so callers pass them as ready-made lines. Each line is indented
// by one space, and an empty list leaves the message ending after the Expected line.
std::string failure(const char *file, int line, const char *func, const std::string &expected,
                    std::initializer_list<std::string> lines) {
    std::string message = text_of("%s:%d:%s(): Failure\nExpected: %s :\n", file, line, func,
                                  expected.c_str());
    // Counts down to spot the last line: with two lines, left becomes 1 after the first, giving "
    // \n", and 0 after the second, giving "\n\n".
    size_t left = lines.size();
    for (const std::string &l : lines) message += " " + l + (--left ? " \n" : "\n\n");
    return message;
}

std::string value_line(const char *text, const std::string &value) {
    return std::string("Value of ") + text + ": " + value;
}

// The caller has already done the comparison and rendered both values; op_text only goes into the
// message and decides nothing. A pass is still handed to report_check, with an empty message, so
// that it is counted.
bool two_values_form(bool passed, const std::string &first_value, const std::string &second_value,
                     const char *op_text, const char *first_text, const char *second_text,
                     const char *file, int line, const char *func) {
    if (passed) return report_check(true, func, std::string());
    return report_check(false, func,
                        failure(file, line, func,
                                std::string("(") + first_text + ") " + op_text + " (" +
                                    second_text + ")",
                                {value_line(first_text, first_value),
                                 value_line(second_text, second_value)}));
}

namespace {

// %g with the digits that read the value back in its own type.
std::string floating_text(long double value, int digits) {
    // The L modifier requires a long double argument. Float and double widen to it without loss,
    // so digits alone adapts the text to the original type.
    return text_of("%.*Lg", digits, value);
}

std::string address_text(const volatile void *pointer) {
    // %p takes a plain void pointer, so the qualifiers are cast away; the address is printed and
    // the object behind it is not read.
    return text_of("%p", const_cast<void *>(pointer));
}

// The biased form of a sign-and-magnitude bit pattern: the integers keep
// the order of the values, and +0 and -0 meet.
template <typename Bits>
Bits biased(Bits bits) {
    // Bits must be unsigned, so that the negation below wraps instead of overflowing. As a float,
    // 1.0 (0x3f800000) becomes 0xbf800000, -1.0 (0xbf800000) becomes 0x40800000, and both zeros
    // become 0x80000000.
    constexpr Bits sign = Bits(1) << (sizeof(Bits) * 8 - 1);
    return (bits & sign) ? Bits(~bits + 1) : Bits(sign | bits);
}

// Bits comes first so that a caller names only the integer type and F is deduced from the values.
template <typename Bits, typename F>
bool within_4_ulps(F first, F second) {
    static_assert(sizeof(Bits) == sizeof(F));
    // NaN has to be ruled out before the bits are compared: two NaNs with the same pattern would
    // be at distance 0 and count as equal.
    if (std::isnan(first) || std::isnan(second)) return false;
    Bits a, b;
    // Copying the bytes reads the representation without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&a, &first, sizeof a);
    std::memcpy(&b, &second, sizeof b);
    a = biased(a);
    b = biased(b);
    // The smaller is taken from the larger because an unsigned difference the other way would wrap
    // to a huge number. Infinity is one step beyond the largest finite value in this order, so
    // those two count as equal here.
    return (a >= b ? a - b : b - a) <= 4;
}

template <typename F>
bool ulp_form(F first, F second, int digits, const char *first_text, const char *second_text,
              const char *file, int line, const char *func) {
    // Overload resolution on F picks the bit width, so the same template serves float and double.
    if (almost_equal(first, second)) return report_check(true, func, std::string());
    return report_check(
        false, func,
        failure(file, line, func,
                std::string("(") + first_text + ") == (" + second_text + ") within 4 ULPs",
                {value_line(first_text, floating_text(first, digits)),
                 value_line(second_text, floating_text(second, digits))}));
}

// A text value as the failure shows it: its bytes, a NUL written \0.
std::string sized_value(const char *text, size_t length) {
    // A null text is shown as such whatever its length says, and is not read.
    if (text == nullptr) return "(null)";
    std::string value;
    for (size_t i = 0; i < length; ++i) {
        // Without the escape, an embedded NUL would be invisible in the output or cut the text
        // short where it is printed as a C string.
        if (text[i] == '\0')
            value += "\\0";
        else
            value += text[i];
    }
    return value;
}

// Gives -1, 0 or 1, which the sized text forms then compare with 0 using their own operator. Null
// against an empty text gives 0 - 1 = -1, so the two are different; null against null gives 0.
int sized_compare(const char *first, size_t first_length, const char *second,
                  size_t second_length) {
    // A null text orders before every text, as for TYPE_STRING.
    if (first == nullptr || second == nullptr) return (first != nullptr) - (second != nullptr);
    // The lengths bound the comparison, so bytes after a NUL count too. Bytes compare as unsigned,
    // and when one text is a prefix of the other the shorter orders first: "ab" is before "abc".
    const int order = std::string_view(first, first_length)
                          .compare(std::string_view(second, second_length));
    return (order > 0) - (order < 0);
}

// What the running statement threw: the type's name and, for a
// std::exception, its what().
std::string current_exception_text() {
    // Stays in place when the runtime has no type information for the exception, as with one that
    // did not come from C++.
    std::string name = "an exception of unknown type";
    if (const std::type_info *type = abi::__cxa_current_exception_type()) {
        int status = 0;
        // The demangled name is allocated with malloc, so it is copied into the string and then
        // freed. On failure the mangled name is used instead, and free accepts the null pointer.
        char *readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        name = status == 0 && readable ? readable : type->name();
        std::free(readable);
    }
    try {
        // Throws the exception being handled once more, just to learn whether it derives from
        // std::exception. This must run while a handler is active: with no current exception, a
        // bare throw calls std::terminate.
        throw;
    } catch (const std::exception &e) {
        // The text of what() is copied into the result before the handler is left, so it does not
        // depend on the exception living on.
        return name + ", what(): " + e.what();
    } catch (...) {
        return name;
    }
}

}  // namespace

bool almost_equal(float first, float second) { return within_4_ulps<uint32_t>(first, second); }
bool almost_equal(double first, double second) { return within_4_ulps<uint64_t>(first, second); }

// The window is as long as the data allows, up to 16 bytes, and keeps offset near its middle. With
// size 100, offset 50 shows bytes 42 to 57.
std::string hex_window(const unsigned char *bytes, size_t size, size_t offset, size_t *start) {
    constexpr size_t shown = 16;
    const size_t length = size < shown ? size : shown;
    // Tested before subtracting, since size_t would wrap below zero for an offset under 8.
    size_t first = offset > shown / 2 ? offset - shown / 2 : 0;
    // Near the end the window slides back to stay full and in bounds: size 100 and offset 98 give
    // 90, which is lowered to 84, showing bytes 84 to 99. With 16 bytes or fewer it starts at 0.
    if (first > size - length) first = size - length;
    *start = first;
    std::string text;
    for (size_t i = first; i < first + length; ++i) {
        if (i != first) text += ' ';
        // The byte is unsigned, so it prints as two digits even from 0x80 up, without sign
        // extension.
        text += text_of(i == offset ? "[%02x]" : "%02x", bytes[i]);
    }
    return text;
}

}  // namespace test_t

// All three values arrive as long double, each with the number of digits to print it with, because
// their original types are no longer known here.
bool test_t_check_near(long double first, long double second, long double tolerance,
                       int first_digits, int second_digits, int tolerance_digits,
                       const char *first_text, const char *second_text,
                       const char *tolerance_text, const char *file, int line,
                       const char *func) {
    // If either value is NaN the difference is NaN, both tests below are false and the check
    // fails. A negative tolerance fails as well, even for equal values.
    const long double difference = std::fabs(first - second);
    // Equal infinities are near each other, though their difference is NaN.
    const bool passed = difference <= tolerance || (first == second && tolerance >= 0);
    if (passed) return test_t::report_check(true, func, std::string());
    using test_t::floating_text;
    using test_t::value_line;
    return test_t::report_check(
        false, func,
        test_t::failure(file, line, func,
                        std::string("(") + first_text + ") near (" + second_text + ") within (" +
                            tolerance_text + ")",
                        {value_line(first_text, floating_text(first, first_digits)),
                         value_line(second_text, floating_text(second, second_digits)),
                         value_line(tolerance_text, floating_text(tolerance, tolerance_digits)),
                         "Difference: " + floating_text(difference, 21)}));
}

// Nine significant digits are enough to tell any two floats apart, so values that differ by a few
// ULPs do not print alike.
bool test_t_check_float_eq(float first, float second, const char *first_text,
                           const char *second_text, const char *file, int line,
                           const char *func) {
    return test_t::ulp_form(first, second, 9, first_text, second_text, file, line, func);
}

// Seventeen significant digits do for double what nine do for float.
bool test_t_check_double_eq(double first, double second, const char *first_text,
                            const char *second_text, const char *file, int line,
                            const char *func) {
    return test_t::ulp_form(first, second, 17, first_text, second_text, file, line, func);
}

// Serves both the equal and the not-equal form, chosen by the flag equal. Null pointers are dealt
// with first, then the bytes are scanned up to the first difference, and the failure message
// depends on which form failed.
bool test_t_check_mem(bool equal, const void *first, const void *second, size_t size,
                      const char *first_text, const char *second_text, const char *size_text,
                      const char *file, int line, const char *func) {
    using test_t::value_line;
    // Built ahead of the branches because each failure below uses the expectation and the size
    // line.
    const std::string expected = std::string("(") + first_text + (equal ? ") == (" : ") != (") +
                                 second_text + ") over (" + size_text + ") bytes";
    const std::string size_line = value_line(size_text, test_t::text_of("%zu", size));
    // A null pointer has no bytes to compare, unless none are asked for.
    if (size != 0 && (first == nullptr || second == nullptr)) {
        std::string message;
        // Two null pointers fail too when size is not 0, in the equal and the not-equal form
        // alike; the message names each pointer that is null.
        if (first == nullptr && second == nullptr)
            message = test_t::failure(file, line, func, expected,
                                      {size_line, value_line(first_text, "NULL"),
                                       value_line(second_text, "NULL")});
        else
            message = test_t::failure(
                file, line, func, expected,
                {size_line, value_line(first == nullptr ? first_text : second_text, "NULL")});
        return test_t::report_check(false, func, message);
    }
    const auto *a = static_cast<const unsigned char *>(first);
    const auto *b = static_cast<const unsigned char *>(second);
    size_t offset = 0;
    while (offset < size && a[offset] == b[offset]) ++offset;
    // The scan stops at the first difference or at the end, so reaching size means that no byte
    // differed. With size 0 it stops at once without reading either pointer, which may then be
    // null.
    const bool same = offset == size;
    if (same == equal) return test_t::report_check(true, func, std::string());
    if (equal) {
        // Both calls pass the same size and offset, so they give the same start and the two
        // windows line up byte for byte.
        size_t start = 0;
        const std::string a_bytes = test_t::hex_window(a, size, offset, &start);
        const std::string b_bytes = test_t::hex_window(b, size, offset, &start);
        return test_t::report_check(
            false, func,
            test_t::failure(
                file, line, func, expected,
                {size_line, test_t::text_of("First difference at offset %zu", offset),
                 test_t::text_of("Bytes of %s from offset %zu: %s", first_text, start,
                                 a_bytes.c_str()),
                 test_t::text_of("Bytes of %s from offset %zu: %s", second_text, start,
                                 b_bytes.c_str())}));
    }
    // Only the not-equal form gets this far, and over zero bytes it cannot hold. There are no
    // bytes to show, so the message leaves out their line.
    if (size == 0)
        return test_t::report_check(
            false, func, test_t::failure(file, line, func, expected, {size_line, "No byte differs"}));
    // The first bytes, none marked: no byte differs.
    std::string bytes;
    // The ranges are identical here, so the bytes of the first stand for both.
    for (size_t i = 0; i < size && i < 16; ++i)
        bytes += test_t::text_of(i ? " %02x" : "%02x", a[i]);
    return test_t::report_check(
        false, func,
        test_t::failure(file, line, func, expected,
                        {size_line, "No byte differs",
                         "Bytes of both from offset 0: " + bytes}));
}

// The flag null says which form is checked: true expects a null pointer, false expects any other.
bool test_t_check_null(bool null, const volatile void *pointer, const char *text,
                       const char *file, int line, const char *func) {
    // Passes when the pointer's state matches the form: a null pointer gives true == true for the
    // null form, and true == false, a failure, for the other.
    if ((pointer == nullptr) == null) return test_t::report_check(true, func, std::string());
    return test_t::report_check(
        false, func,
        test_t::failure(file, line, func,
                        std::string("(") + text + (null ? ") == NULL" : ") != NULL"),
                        {test_t::value_line(text, test_t::address_text(pointer))}));
}

// OP completes the function's name, text is the operator as the message shows it, and op is the
// operator applied. The addresses themselves are compared, not what they point to.
#define TEST_T_DEFINE_POINTER_FORM_BODY(OP, text, op)                                          \
    bool test_t_check_pointer_##OP(const volatile void *first, const volatile void *second,    \
                                   const char *first_text, const char *second_text,            \
                                   const char *file, int line, const char *func) {             \
        if (first op second) return test_t::report_check(true, func, std::string());           \
        return test_t::report_check(                                                           \
            false, func,                                                                       \
            test_t::failure(file, line, func,                                                  \
                            std::string("(") + first_text + ") " text " (" + second_text + ")", \
                            {test_t::value_line(first_text, test_t::address_text(first)),     \
                             test_t::value_line(second_text, test_t::address_text(second))})); \
    }
// Equality and inequality are the only pointer forms defined here, so no ordering of unrelated
// addresses is involved.
TEST_T_DEFINE_POINTER_FORM_BODY(EQ, "==", ==)
TEST_T_DEFINE_POINTER_FORM_BODY(NE, "!=", !=)

namespace test_t {
namespace {
// The operand's type picks the overload, and with it the signed or unsigned format. Another
// integer type, such as long, would make the call ambiguous, so a type added to the list of wide
// integers needs an overload here.
std::string integer_text(long long value) { return text_of("%lld", value); }
std::string integer_text(unsigned long long value) { return text_of("%llu", value); }
}  // namespace
}  // namespace test_t

// The operands are compared in their own type, so no value is narrowed on the way. Both texts are
// built even when the check passes, since they are arguments of the call.
#define TEST_T_DEFINE_WIDE_FORM_BODY(OP, text, op, name, type)                                 \
    bool test_t_check_##name##_##OP(type first, type second, const char *first_text,          \
                                    const char *second_text, const char *file, int line,       \
                                    const char *func) {                                        \
        const bool passed = first op second;                                                   \
        return test_t::two_values_form(passed, test_t::integer_text(first),              \
                                             test_t::integer_text(second), text, first_text,   \
                                             second_text, file, line, func);                   \
    }
// Joins two lists: the outer one supplies a type and its name, and this macro passes them on to
// the list of operators, so each type gets a function for each operator. The variadic parameter
// takes up whatever else the outer list hands over.
#define TEST_T_DEFINE_WIDE_FORM_BODIES(name, type, ...) \
    TEST_T_FOR_EACH_OP(TEST_T_DEFINE_WIDE_FORM_BODY, name, type)
TEST_T_FOR_EACH_WIDE_INTEGER(TEST_T_DEFINE_WIDE_FORM_BODIES, ~)

#define TEST_T_DEFINE_SIZED_TEXT_FORM_BODY(OP, text, op, ...)                                  \
    bool test_t_check_sized_text_##OP(const char *first, size_t first_length,                  \
                                      const char *second, size_t second_length,                \
                                      const char *first_text, const char *second_text,         \
                                      const char *file, int line, const char *func) {          \
        const bool passed =                                                                    \
            test_t::sized_compare(first, first_length, second, second_length) op 0;            \
        return test_t::two_values_form(                                          \
            passed, test_t::sized_value(first, first_length),                                  \
            test_t::sized_value(second, second_length), text, first_text, second_text, file,   \
            line, func);                                                                       \
    }
TEST_T_FOR_EACH_OP(TEST_T_DEFINE_SIZED_TEXT_FORM_BODY, ~)

bool test_t_check_throw(bool thrown, bool passed, const char *statement_text,
                        const char *expectation, const char *file, int line, const char *func) {
    // Leaves before the exception is looked at, so a passing check does not pay for the rethrow.
    if (passed) return test_t::report_check(true, func, std::string());
    // When thrown is true the caller must still be inside the handler that caught the exception,
    // because the description is taken from the exception currently being handled. When it is
    // false nothing is rethrown, and the check may be made outside a handler.
    const std::string actual =
        thrown ? "it throws " + test_t::current_exception_text() : "it throws nothing";
    return test_t::report_check(
        false, func,
        test_t::failure(file, line, func, std::string("(") + statement_text + ") " + expectation,
                        {"Actual: " + actual}));
}
