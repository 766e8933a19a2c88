// How the GoogleTest forms print a value in a failure message:
// ::testing::PrintToString, ::testing::PrintTo and what they pick, in
// this order: the test's own PrintTo(const T &, std::ostream *) found
// beside its type; text as a quoted, escaped string; characters as
// 'c' (code, hex); pointers as addresses (text pointers with the text they
// point to); containers as { a, b }; pairs and tuples as (a, b); optional
// values; then the type's operator<<; then enumerations as their integer;
// and anything else as its bytes.
#ifndef TEST_T_GTEST_PRINTERS_H
#define TEST_T_GTEST_PRINTERS_H
#pragma GCC system_header

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace testing {
namespace internal {
// The runtime's writers for the kinds that need escaping.
void PrintCharTo(long code, bool wide, std::ostream *os);
void PrintStringTo(const char *text, size_t size, std::ostream *os);
void PrintWideStringTo(const wchar_t *text, size_t size, std::ostream *os);
void PrintBytesTo(const unsigned char *bytes, size_t size, std::ostream *os);
// The common kinds print out of line.
std::string PrintedText(long long value);
std::string PrintedText(unsigned long long value);
std::string PrintedText(long double value);
std::string PrintedText(double value);
std::string PrintedText(float value);
std::string PrintedText(const std::string &value);
// Declared ahead of its definition because PrintElementsTo and PrintTupleTo call it for their
// parts while it calls them. For an element such as int, lookup at instantiation adds nothing, so
// without this line the call would not resolve.
template <class T>
void UniversalPrint(const T &value, std::ostream *os);
}  // namespace internal
}  // namespace testing

// Looked up from namespaces that declare no PrintTo and no operator<<, so
// that what is found is the test's own (beside its type or global).
namespace test_t_gtest_adl {
template <class T, class = void>
struct has_print_to : std::false_type {};
// The probe is an unevaluated PrintTo call, so a missing or unfit overload drops this
// specialisation and leaves the false one. The answer for a T is fixed at its first instantiation:
// a PrintTo has to be declared before the first assertion that prints T.
template <class T>
struct has_print_to<T, std::void_t<decltype(PrintTo(std::declval<const T &>(),
                                                    static_cast<std::ostream *>(nullptr)))>>
    : std::true_type {};
template <class T>
void call_print_to(const T &value, std::ostream *os) {
    PrintTo(value, os);
}
}  // namespace test_t_gtest_adl

namespace test_t_gtest_stream {
template <class T, class = void>
struct streamable : std::false_type {};
// Implicit conversions count as well: an unscoped enumeration streams through its promoted value
// by this trait and does not reach the enumeration branch of UniversalPrint, which serves scoped
// ones.
template <class T>
struct streamable<T, std::void_t<decltype(std::declval<std::ostream &>() << std::declval<const T &>())>>
    : std::true_type {};
template <class T>
void stream(const T &value, std::ostream *os) {
    *os << value;
}
}  // namespace test_t_gtest_stream

namespace testing {
namespace internal {

template <class T>
constexpr bool is_char_v = std::is_same_v<T, char> || std::is_same_v<T, signed char> ||
                           std::is_same_v<T, unsigned char> || std::is_same_v<T, wchar_t> ||
                           std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

template <class T, class = void>
struct is_container : std::false_type {};
template <class T>
struct is_container<T, std::void_t<decltype(std::declval<const T &>().begin()),
                                   decltype(std::declval<const T &>().end())>> : std::true_type {};

template <class T>
struct is_tuple_like : std::false_type {};
template <class A, class B>
struct is_tuple_like<std::pair<A, B>> : std::true_type {};
template <class... Ts>
struct is_tuple_like<std::tuple<Ts...>> : std::true_type {};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Works for built-in arrays and containers alike. For 1 and 2 it writes '{', ' 1', ',', ' 2' and '
// }', giving { 1, 2 }; an empty range gives {}.
template <class Range>
void PrintElementsTo(const Range &range, std::ostream *os) {
    constexpr size_t shown = 32;
    size_t count = 0;
    *os << '{';
    for (const auto &element : range) {
        // The comma goes out before the limit is tested, so a range of 33 elements prints 32 of
        // them and ends in ', ... }', while exactly 32 end the loop without the dots.
        if (count != 0) *os << ',';
        if (count == shown) {
            *os << " ...";
            break;
        }
        *os << ' ';
        UniversalPrint(element, os);
        ++count;
    }
    *os << (count != 0 ? " }" : "}");
}

// The fold over the comma operator runs left to right, so the parts appear in index order; the
// separator is empty for index 0. A pair of 1 and true prints (1, true), an empty tuple ().
template <class Tuple, size_t... I>
void PrintTupleTo(const Tuple &tuple, std::ostream *os, std::index_sequence<I...>) {
    *os << '(';
    ((*os << (I == 0 ? "" : ", "), UniversalPrint(std::get<I>(tuple), os)), ...);
    *os << ')';
}

template <class T>
void UniversalPrint(const T &value, std::ostream *os) {
    // The first branch that fits wins, so the order is part of the behaviour: std::string also has
    // begin() and operator<<, and would print as a list of characters if the container test came
    // first. Discarded branches are not instantiated, so each may use operations that other types
    // lack.
    if constexpr (test_t_gtest_adl::has_print_to<T>::value) {
        test_t_gtest_adl::call_print_to(value, os);
    } else if constexpr (std::is_same_v<T, bool>) {
        *os << (value ? "true" : "false");
    } else if constexpr (is_char_v<T>) {
        PrintCharTo(static_cast<long>(value), !std::is_same_v<T, char> &&
                                                  !std::is_same_v<T, signed char> &&
                                                  !std::is_same_v<T, unsigned char>,
                    os);
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
        PrintStringTo(value.data(), value.size(), os);
    } else if constexpr (std::is_same_v<T, std::wstring> || std::is_same_v<T, std::wstring_view>) {
        PrintWideStringTo(value.data(), value.size(), os);
    } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
        *os << "(nullptr)";
    } else if constexpr (std::is_array_v<T>) {
        using Element = std::remove_cv_t<std::remove_extent_t<T>>;
        constexpr size_t size = std::extent_v<T>;
        if constexpr (std::is_same_v<Element, char>) {
            // One trailing NUL is dropped: "abc" has extent 4 and passes 3, while an array of 'a'
            // and 'b' without a terminator passes 2. A char[8] holding "ab" passes 7, padding
            // included. Testing the size first keeps an extent of 0 from reading before the array.
            PrintStringTo(value, size != 0 && value[size - 1] == '\0' ? size - 1 : size, os);
        } else {
            PrintElementsTo(value, os);
        }
    } else if constexpr (std::is_pointer_v<T>) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        if (value == nullptr) {
            *os << "NULL";
        } else if constexpr (std::is_function_v<Pointee>) {
            *os << reinterpret_cast<const void *>(value);
        } else if constexpr (std::is_same_v<Pointee, char>) {
            *os << static_cast<const void *>(value) << " pointing to ";
            // A char pointer must lead to a terminated string, as strlen walks it; null was
            // handled above. Pointers to signed or unsigned char print as a bare address.
            PrintStringTo(value, strlen(value), os);
        } else if constexpr (std::is_same_v<Pointee, wchar_t>) {
            *os << static_cast<const void *>(value) << " pointing to ";
            PrintWideStringTo(value, wcslen(value), os);
        } else {
            *os << const_cast<const void *>(static_cast<const volatile void *>(value));
        }
    } else if constexpr (is_optional<T>::value) {
        if (!value.has_value()) {
            *os << "(nullopt)";
        } else {
            *os << '(';
            UniversalPrint(*value, os);
            *os << ')';
        }
    } else if constexpr (is_container<T>::value) {
        // A class with both iterators and its own operator<< prints as its elements; a PrintTo is
        // what overrides that.
        PrintElementsTo(value, os);
    } else if constexpr (is_tuple_like<T>::value) {
        PrintTupleTo(value, os, std::make_index_sequence<std::tuple_size_v<T>>());
    } else if constexpr (test_t_gtest_stream::streamable<T>::value) {
        test_t_gtest_stream::stream(value, os);
    } else if constexpr (std::is_enum_v<T>) {
        *os << +static_cast<std::underlying_type_t<T>>(value);
    } else {
        // The object representation is shown, padding included, so two equal values may print
        // differently.
        PrintBytesTo(reinterpret_cast<const unsigned char *>(&value), sizeof value, os);
    }
}

template <class T>
struct UniversalPrinter {
    static void Print(const T &value, std::ostream *os) { UniversalPrint(value, os); }
};

template <class T>
inline constexpr bool is_char_pointer_v =
    std::is_pointer_v<T> && (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char> ||
                             std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, wchar_t> ||
                             std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char16_t> ||
                             std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char32_t>);

// In a comparison of a text pointer with a string, the pointer prints as
// the string it points to; with anything else, as the address alone (it
// need not point to a terminated string).
template <class T, class Other>
std::string FormatForComparisonFailureMessage(const T &value, const Other &) {
    if constexpr (std::is_same_v<T, std::string>) {
        return PrintedText(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return PrintedText(value);
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool> && !is_char_v<T>) {
        // Widening by signedness keeps the value: a short of -1 becomes -1LL, and an unsigned
        // 4294967295 stays positive. bool and character types are excluded so that UniversalPrint
        // can show them as true or 'a'.
        if constexpr (std::is_signed_v<T>)
            return PrintedText(static_cast<long long>(value));
        else
            return PrintedText(static_cast<unsigned long long>(value));
    }
    std::ostringstream out;
    // The other operand's type decides: == between a char pointer and a std::string reads the
    // text, so the pointer must already be terminated, while == between two char pointers compares
    // addresses.
    if constexpr ((std::is_same_v<T, const char *> || std::is_same_v<T, char *>) &&
                  std::is_same_v<Other, std::string>) {
        if (value == nullptr)
            out << "NULL";
        else
            PrintStringTo(value, strlen(value), &out);
    } else if constexpr ((std::is_same_v<T, const wchar_t *> || std::is_same_v<T, wchar_t *>) &&
                         std::is_same_v<Other, std::wstring>) {
        if (value == nullptr)
            out << "NULL";
        else
            PrintWideStringTo(value, wcslen(value), &out);
    } else if constexpr (is_char_pointer_v<T>) {
        if (value == nullptr)
            out << "NULL";
        else
            out << const_cast<const void *>(static_cast<const volatile void *>(value));
    } else {
        UniversalPrint(value, &out);
    }
    return out.str();
}

}  // namespace internal

// Unlike the comparison formatter, this shows a char pointer as its address followed by the text,
// so the pointer must be null or terminated.
template <class T>
std::string PrintToString(const T &value) {
    std::ostringstream out;
    internal::UniversalPrint(value, &out);
    return out.str();
}

}  // namespace testing

#endif
