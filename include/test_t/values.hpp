#ifndef TEST_T_VALUES_HPP
#define TEST_T_VALUES_HPP

/* The text of any C++ value, as a failure message shows it (C++17).
 *
 *   std::string test_t::value_text(const T &value);
 *       the text, at most test_t::value_text_limit bytes; what is cut is
 *       counted at its end: "... (1234 more bytes)".
 *   void test_t::print_value(std::ostream &out, const T &value);
 *       the same text, uncut.
 *   std::string test_t::quoted(std::string_view text);
 *       text in double quotes, with C escapes for quotes, backslashes and
 *       the bytes that are not printable.
 *
 * The first rule that applies chooses the text:
 *   1. a function test_t_print(std::ostream &, const T &) found by
 *      argument-dependent lookup (declare it beside the type): the one
 *      customisation point;
 *   2. a null pointer constant: "nullptr"; bool: "true" or "false";
 *   3. text (char *, const char *, std::string, std::string_view): quoted,
 *      a null char pointer as NULL; a char: quoted in single quotes;
 *   4. an enumeration: its number; a floating value: with the digits
 *      that read it back;
 *   5. a type with operator<< on an std::ostream;
 *   6. std::optional: "(nullopt)" or "(value)"; std::pair and std::tuple:
 *      "(first, second, ...)"; a pointer, or a smart pointer (get() and
 *      element_type): its address, or nullptr;
 *   7. a container (begin() and end()): "{ a, b, c }", the first 32
 *      elements and then "... (n more)";
 *   8. anything else: its bytes in hexadecimal and its type's name,
 *      "4-byte object <01 00 00 00> of type point". */

#include <cxxabi.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace test_t {

/* The most bytes of one operand's text in a failure message. */
constexpr std::size_t value_text_limit = 1024;
/* The most elements of a container that are shown. */
constexpr std::size_t value_elements_shown = 32;

namespace values_detail {

template <class T, class = void>
struct has_custom : std::false_type {};
template <class T>
struct has_custom<T, std::void_t<decltype(test_t_print(std::declval<std::ostream &>(),
                                                       std::declval<const T &>()))>>
    : std::true_type {};

template <class T, class = void>
struct has_stream : std::false_type {};
template <class T>
struct has_stream<T, std::void_t<decltype(std::declval<std::ostream &>() << std::declval<const T &>())>>
    : std::true_type {};

template <class T, class = void>
struct is_range : std::false_type {};
template <class T>
struct is_range<T, std::void_t<decltype(std::begin(std::declval<const T &>())),
                               decltype(std::end(std::declval<const T &>()))>> : std::true_type {};

template <class T, class = void>
struct is_smart_pointer : std::false_type {};
template <class T>
struct is_smart_pointer<T, std::void_t<typename T::element_type, decltype(std::declval<const T &>().get())>>
    : std::is_pointer<decltype(std::declval<const T &>().get())> {};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T, class = void>
struct is_tuple_like : std::false_type {};
template <class T>
struct is_tuple_like<T, std::void_t<decltype(std::tuple_size<T>::value)>>
    : std::bool_constant<!is_range<T>::value> {};

template <class T>
constexpr bool is_text = std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                         std::is_same_v<T, char *> || std::is_same_v<T, const char *>;

inline std::string type_name(const std::type_info &type) {
    int status = 0;
    char *readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable != nullptr ? readable : type.name();
    std::free(readable);
    return name;
}

/* Keeps the first `limit` bytes written and counts the rest. */
class bounded_buffer : public std::streambuf {
  public:
    explicit bounded_buffer(std::size_t limit) : limit_(limit) {}
    std::string text() const {
        if (dropped_ == 0) return kept_;
        return kept_ + "... (" + std::to_string(dropped_) + " more bytes)";
    }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (kept_.size() < limit_)
            kept_ += traits_type::to_char_type(c);
        else
            ++dropped_;
        return c;
    }
    std::streamsize xsputn(const char *s, std::streamsize n) override {
        const std::size_t size = static_cast<std::size_t>(n);
        const std::size_t room = limit_ - kept_.size();
        const std::size_t keep = size < room ? size : room;
        kept_.append(s, keep);
        dropped_ += size - keep;
        return n;
    }

  private:
    std::size_t limit_;
    std::string kept_;
    std::size_t dropped_ = 0;
};

}  // namespace values_detail

inline void print_quoted(std::ostream &out, std::string_view text, char quote = '"') {
    out << quote;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\n': out << "\\n"; break;
        case '\t': out << "\\t"; break;
        case '\r': out << "\\r"; break;
        case '\0': out << "\\0"; break;
        case '\\': out << "\\\\"; break;
        default:
            if (c == quote) {
                out << '\\' << c;
            } else if (byte < 0x20 || byte == 0x7f) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
                out << escaped;
            } else {
                out << c;
            }
        }
    }
    out << quote;
}

inline std::string quoted(std::string_view text) {
    values_detail::bounded_buffer buffer(static_cast<std::size_t>(-1));
    std::ostream out(&buffer);
    print_quoted(out, text);
    return buffer.text();
}

template <class T>
void print_value(std::ostream &out, const T &value);

namespace values_detail {

template <class Tuple, std::size_t... I>
void print_parts(std::ostream &out, const Tuple &parts, std::index_sequence<I...>) {
    out << '(';
    ((out << (I == 0 ? "" : ", "), print_value(out, std::get<I>(parts))), ...);
    out << ')';
}

template <class T>
void print_bytes(std::ostream &out, const T &value) {
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&value);
    out << sizeof(T) << "-byte object <";
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", bytes[i]);
        out << (i == 0 ? "" : " ") << byte;
    }
    out << "> of type " << type_name(typeid(T));
}

}  // namespace values_detail

template <class T>
void print_value(std::ostream &out, const T &value) {
    using namespace values_detail;
    using V = std::decay_t<T>;
    if constexpr (has_custom<V>::value) {
        test_t_print(out, value);
    } else if constexpr (std::is_null_pointer_v<V>) {
        out << "nullptr";
    } else if constexpr (std::is_same_v<V, bool>) {
        out << (value ? "true" : "false");
    } else if constexpr (std::is_same_v<V, char *> || std::is_same_v<V, const char *>) {
        const char *text = value;
        if (text == nullptr)
            out << "NULL";
        else
            print_quoted(out, text);
    } else if constexpr (is_text<V>) {
        print_quoted(out, std::string_view(value));
    } else if constexpr (std::is_same_v<V, char>) {
        print_quoted(out, std::string_view(&value, 1), '\'');
    } else if constexpr (std::is_same_v<V, signed char> || std::is_same_v<V, unsigned char>) {
        out << static_cast<int>(value);
    } else if constexpr (std::is_floating_point_v<V>) {
        const std::streamsize precision = out.precision(std::numeric_limits<V>::max_digits10);
        out << value;
        out.precision(precision);
    } else if constexpr (std::is_enum_v<V>) {
        out << static_cast<long long>(static_cast<std::underlying_type_t<V>>(value));
    } else if constexpr (has_stream<V>::value && !std::is_pointer_v<V>) {
        out << value;
    } else if constexpr (is_optional<V>::value) {
        if (value.has_value()) {
            out << '(';
            print_value(out, *value);
            out << ')';
        } else {
            out << "(nullopt)";
        }
    } else if constexpr (is_tuple_like<V>::value) {
        print_parts(out, value, std::make_index_sequence<std::tuple_size<V>::value>());
    } else if constexpr (std::is_pointer_v<V> && !std::is_function_v<std::remove_pointer_t<V>>) {
        if (value == nullptr)
            out << "nullptr";
        else
            out << static_cast<const void *>(value);
    } else if constexpr (is_smart_pointer<V>::value) {
        print_value(out, value.get());
    } else if constexpr (is_range<V>::value) {
        std::size_t shown = 0, more = 0;
        out << '{';
        for (const auto &element : value) {
            if (shown == value_elements_shown) {
                ++more;
                continue;
            }
            out << (shown == 0 ? " " : ", ");
            print_value(out, element);
            ++shown;
        }
        if (more != 0) out << ", ... (" << more << " more)";
        out << (shown == 0 ? "}" : " }");
    } else {
        print_bytes(out, value);
    }
}

template <class T>
std::string value_text(const T &value) {
    values_detail::bounded_buffer buffer(value_text_limit);
    std::ostream out(&buffer);
    print_value(out, value);
    return buffer.text();
}

}  // namespace test_t

#endif
