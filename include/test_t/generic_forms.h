#ifndef TEST_T_GENERIC_FORMS_H
#define TEST_T_GENERIC_FORMS_H

/* EXPECT_EQ(a, b), ASSERT_LT(a, b), ...: the comparison forms that pick
 * the type tag from the operands' type and then do exactly what the typed
 * form of that tag does. Two operands of one tagged type use its tag;
 * otherwise the usual arithmetic conversions decide; char * and
 * const char * are TYPE_STRING; size_t is unsigned long (TYPE_U_L_INT).
 * Beyond the tags: long long and unsigned long long; enumerations, as
 * their integer value; in C++, std::string and std::string_view, as text;
 * and, for EQ and NE only, two pointers of compatible type, or a pointer
 * and NULL, 0 or nullptr, compared as addresses (a char * or const char *
 * beside a null pointer stays text). Each operand is evaluated once.
 * In C++, operands of any other type (a class, a container, an optional, a
 * smart pointer beside nullptr, a string beside a type of one's own) are
 * compared by the operator itself, taken by reference and never copied,
 * and a failure prints both values through values.hpp; scalars are taken
 * by value, so that bit-fields and packed members work. */

/* What a generic form over some other type (a struct, say) stops on. */
#define TEST_T_GENERIC_MESSAGE_                                                          \
    "EXPECT_EQ and the other generic forms take operands of type char, unsigned char, "  \
    "int, unsigned, long, unsigned long (size_t), long long, unsigned long long, float, " \
    "double, long double, an enumeration, char * or const char * (text), std::string or " \
    "std::string_view (text, C++), or for EXPECT_EQ and EXPECT_NE two pointers or a "    \
    "pointer and NULL"
#define TEST_T_VALUES_MESSAGE_                                                         \
    "EXPECT_EQ and the other generic forms compare operands of a class type with the "   \
    "form's operator (==, !=, <, <=, >, >=), which these operands do not have"
#define TEST_T_POINTER_ORDER_MESSAGE_                                                   \
    "EXPECT_LT, EXPECT_LE, EXPECT_GT and EXPECT_GE take no pointers; EXPECT_EQ and "     \
    "EXPECT_NE compare their addresses"

#include "test_t_api.h"

/* Under an older standard test_t_export.h has said so once; what follows
 * would only add errors of its own. */
#ifndef TEST_T_STANDARD_TOO_OLD_

#ifdef __cplusplus
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "values.hpp"

namespace test_t_generic {

#define TEST_T_GENERIC_OP_NAME_(OP, text, op, ...) op_##OP,
enum op { TEST_T_FOR_EACH_OP(TEST_T_GENERIC_OP_NAME_, ~) };
#undef TEST_T_GENERIC_OP_NAME_

template <class V>
struct no_tag : std::false_type {};

// Each operator applied to two values of any type, and whether it applies.
template <op O>
struct oper;
#define TEST_T_GENERIC_OPER_(OP, op_text, oper_token, ...)                                   \
    template <>                                                                             \
    struct oper<op_##OP> {                                                                  \
        static constexpr const char *text = op_text;                                        \
        template <class A, class B>                                                         \
        static bool holds(const A &a, const B &b) {                                         \
            return static_cast<bool>(a oper_token b);                                       \
        }                                                                                   \
        template <class A, class B, class = void>                                           \
        struct applies : std::false_type {};                                                \
        template <class A, class B>                                                         \
        struct applies<A, B,                                                                \
                       std::void_t<decltype(std::declval<const A &>()                       \
                                                oper_token std::declval<const B &>())>>     \
            : std::true_type {};                                                            \
    };
// The operands' own types meet here, as the user wrote them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
TEST_T_FOR_EACH_OP(TEST_T_GENERIC_OPER_, ~)
#pragma GCC diagnostic pop
#undef TEST_T_GENERIC_OPER_

// The operator's own verdict on two values, both printed on a failure.
template <op O, class A, class B>
bool check_values(const A &a, const B &b, const char *first_text, const char *second_text,
                  const char *file, int line, const char *func) {
    if constexpr (oper<O>::template applies<A, B>::value) {
        if (oper<O>::holds(a, b)) {
            if (uint64_t *const passes = test_t_silent_passes) {
                ++*passes;
                return true;
            }
            return test_t_check_values(true, oper<O>::text, first_text, second_text, nullptr,
                                       nullptr, file, line, func);
        }
        const std::string first_value = test_t::value_text(a),
                          second_value = test_t::value_text(b);
        return test_t_check_values(false, oper<O>::text, first_text, second_text,
                                   first_value.c_str(), second_value.c_str(), file, line, func);
    } else {
        static_assert(no_tag<A>::value, TEST_T_VALUES_MESSAGE_);
        return false;
    }
}

// How an operand is passed: scalars by value (bit-fields and packed
// members bind to no reference), anything else by const reference; 0 or
// NULL beside a pointer as nullptr.
template <class X, bool Null>
using param_t = std::conditional_t<
    Null, std::nullptr_t,
    std::conditional_t<std::is_scalar_v<std::decay_t<X>>, std::decay_t<X>,
                       const std::remove_reference_t<X> &>>;

#define TEST_T_GENERIC_IS_TAGGED_(T, type) || std::is_same_v<V, type>
template <class V>
constexpr bool has_tag = false TEST_T_FOR_EACH_TYPE(TEST_T_GENERIC_IS_TAGGED_);
#undef TEST_T_GENERIC_IS_TAGGED_

template <class V>
using as_text = std::conditional_t<std::is_same_v<V, const char *>, char *, V>;

// The common type of the operands after promotion; void when they have
// none (a class, a pointer beside a number), so that the static_assert
// below says what went wrong rather than the failed expression.
template <class A, class B, class = void>
struct promoted {
    using type = void;
};
template <class A, class B>
struct promoted<A, B, std::void_t<decltype(+(true ? std::declval<A>() : std::declval<B>()))>> {
    using type = std::decay_t<decltype(+(true ? std::declval<A>() : std::declval<B>()))>;
};

// The operand type: the common one, unless both have the same tagged type.
template <class A, class B>
using operand_t = as_text<std::conditional_t<std::is_same_v<A, B> && has_tag<A>, A,
                                             typename promoted<A, B>::type>>;

template <class V, class X>
V operand(X x) {
    if constexpr (std::is_same_v<V, char *>)
        return const_cast<char *>(static_cast<const char *>(x));
    else
        return static_cast<V>(x);
}

template <class V>
constexpr bool is_text_pointer = std::is_same_v<V, char *> || std::is_same_v<V, const char *>;
template <class V>
constexpr bool is_text_object =
    std::is_same_v<V, std::string> || std::is_same_v<V, std::string_view>;
// A pointer compared by address: any object pointer but char * and const char *.
template <class V>
constexpr bool is_address = std::is_pointer_v<V> && !is_text_pointer<V>;
template <class V>
constexpr bool is_null = std::is_null_pointer_v<V>;

// The literal 0 and NULL convert to a pointer; no other integer does.
struct null_probe_target;
std::true_type null_probe(null_probe_target *);
std::false_type null_probe(...);
// A scoped enumeration compares as its underlying integer; an unscoped
// one converts by itself.
template <class V, bool = std::is_enum_v<V> && !std::is_convertible_v<V, int>>
struct plain {
    using type = V;
};
template <class V>
struct plain<V, true> {
    using type = std::underlying_type_t<V>;
};

template <class A, class B, class = void>
struct comparable_pointers : std::false_type {};
template <class A, class B>
struct comparable_pointers<A, B, std::void_t<decltype(true ? std::declval<A>() : std::declval<B>())>>
    : std::true_type {};

inline std::string_view text_view(const std::string &s) { return s; }
inline std::string_view text_view(std::string_view s) { return s; }
inline std::string_view text_view(const char *s) { return s ? std::string_view(s) : std::string_view(); }
template <class V>
const char *text_data(const V &v) {
    if constexpr (is_text_pointer<V>) return v;
    else return v.data() ? v.data() : "";
}

template <class V>
const volatile void *address(V v) {
    if constexpr (std::is_pointer_v<V>) return v;
    else return nullptr;
}

#define TEST_T_GENERIC_CALL_(OP, text, oper, name, ...)                                  \
    if constexpr (O == op_##OP)                                                          \
        return test_t_check_##name##_##OP(__VA_ARGS__, first_text, second_text, file,    \
                                          line, func);                                   \
    else
#define TEST_T_GENERIC_CALL_OP_(OP, text, oper, T, type)                                 \
    if constexpr (O == op_##OP)                                                          \
        return test_t_quick_check_##OP##_TYPE_##T(operand<type>(a), operand<type>(b),    \
                                                  first_text, second_text, file, line,  \
                                                  func);                                \
    else
// The first tag of a type wins, so size_t (unsigned long) takes TYPE_U_L_INT.
#define TEST_T_GENERIC_BRANCH_(T, type)                      \
    if constexpr (std::is_same_v<V, type>) {                 \
        TEST_T_FOR_EACH_OP(TEST_T_GENERIC_CALL_OP_, T, type) \
        {}                                                   \
    } else
#define TEST_T_GENERIC_WIDE_BRANCH_(name, type, ...)                                          \
    if constexpr (std::is_same_v<V, type>) {                                                  \
        TEST_T_FOR_EACH_OP(TEST_T_GENERIC_CALL_, name, static_cast<type>(a), static_cast<type>(b)) \
        {}                                                                                    \
    } else

template <op O, class PA, class PB>
bool check(PA raw_a, PB raw_b, const char *first_text, const char *second_text,
           const char *file, int line, const char *func) {
    using RA = std::remove_cv_t<std::remove_reference_t<PA>>;
    using RB = std::remove_cv_t<std::remove_reference_t<PB>>;
    constexpr bool text_a = is_text_object<RA> || is_text_pointer<RA>;
    constexpr bool text_b = is_text_object<RB> || is_text_pointer<RB>;
    if constexpr ((is_text_object<RA> || is_text_object<RB>) && text_a && text_b) {
        // A null char * stays null: no text, whatever it stands beside.
        const char *first = text_data(raw_a), *second = text_data(raw_b);
        const size_t first_length = text_view(raw_a).size(),
                     second_length = text_view(raw_b).size();
        TEST_T_FOR_EACH_OP(TEST_T_GENERIC_CALL_, sized_text, first, first_length, second,
                           second_length) {}
    } else if constexpr (std::is_class_v<RA> || std::is_class_v<RB> || std::is_union_v<RA> ||
                         std::is_union_v<RB>) {
        return check_values<O>(raw_a, raw_b, first_text, second_text, file, line, func);
    } else {
    using A = typename plain<RA>::type;
    using B = typename plain<RB>::type;
    const A a = static_cast<A>(raw_a);
    const B b = static_cast<B>(raw_b);
    if constexpr (false) {
    } else if constexpr (is_text_pointer<A> && is_null<B>) {
        (void)b;
        TEST_T_FOR_EACH_OP(TEST_T_GENERIC_CALL_, text, a, nullptr) {}
    } else if constexpr (is_null<A> && is_text_pointer<B>) {
        (void)a;
        TEST_T_FOR_EACH_OP(TEST_T_GENERIC_CALL_, text, nullptr, b) {}
    } else if constexpr (is_address<A> || is_address<B>) {
        static_assert((is_address<A> || is_null<A>) &&
                          (is_address<B> || is_null<B>),
                      TEST_T_GENERIC_MESSAGE_);
        static_assert(!(is_address<A> && is_address<B>) || comparable_pointers<A, B>::value,
                      "EXPECT_EQ and EXPECT_NE compare pointers of compatible types");
        static_assert(O == op_EQ || O == op_NE, TEST_T_POINTER_ORDER_MESSAGE_);
        if constexpr (O == op_EQ)
            return test_t_check_pointer_EQ(address(a), address(b), first_text, second_text,
                                           file, line, func);
        else
            return test_t_check_pointer_NE(address(a), address(b), first_text, second_text,
                                           file, line, func);
    } else {
        using V = operand_t<A, B>;
        TEST_T_FOR_EACH_TYPE(TEST_T_GENERIC_BRANCH_)
        TEST_T_FOR_EACH_WIDE_INTEGER(TEST_T_GENERIC_WIDE_BRANCH_, ~) {
            static_assert(no_tag<V>::value, TEST_T_GENERIC_MESSAGE_);
        }
    }
    }
    return false;
}
#undef TEST_T_GENERIC_BRANCH_
#undef TEST_T_GENERIC_WIDE_BRANCH_
#undef TEST_T_GENERIC_CALL_OP_
#undef TEST_T_GENERIC_CALL_

}  // namespace test_t_generic

#define TEST_T_NULL_LITERAL_(x) decltype(test_t_generic::null_probe(x))::value
#define TEST_T_GENERIC_PARAM_(x, other)                      \
    test_t_generic::param_t<decltype((x)), TEST_T_NULL_LITERAL_(x) && \
                                               std::is_pointer_v<std::decay_t<decltype(other)>>>
#define TEST_T_GENERIC_FORM_(OP, first, second, first_text, second_text, fatal)             \
    TEST_T_FORM_((test_t_generic::check<test_t_generic::op_##OP,                            \
                                        TEST_T_GENERIC_PARAM_(first, second),                \
                                        TEST_T_GENERIC_PARAM_(second, first)>(               \
                     first, second, first_text, second_text, __FILE__, __LINE__, __func__)), \
                 fatal)

#else /* C11 */

/* Called when no tag fits: compiling such a call stops with this message.
 * They take any arguments, so that the message is the one error such a call
 * gives; hence no prototype. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstrict-prototypes"
bool test_t_generic_no_tag() __attribute__((error(TEST_T_GENERIC_MESSAGE_)));
bool test_t_generic_no_pointer_order() __attribute__((error(TEST_T_POINTER_ORDER_MESSAGE_)));
#pragma GCC diagnostic pop

/* Pointers that are not text compare by address, in EQ and NE only. */
#define TEST_T_POINTER_CHECK_EQ test_t_check_pointer_EQ
#define TEST_T_POINTER_CHECK_NE test_t_check_pointer_NE
#define TEST_T_POINTER_CHECK_LT test_t_generic_no_pointer_order
#define TEST_T_POINTER_CHECK_LE test_t_generic_no_pointer_order
#define TEST_T_POINTER_CHECK_GT test_t_generic_no_pointer_order
#define TEST_T_POINTER_CHECK_GE test_t_generic_no_pointer_order
/* _Generic cannot name "any pointer"; the compiler's type class can
 * (5 is its pointer class, in gcc and clang alike). */
#define TEST_T_GENERIC_POINTER_(OP, first, second)                                 \
    __builtin_choose_expr(__builtin_classify_type(first) == 5 ||                     \
                              __builtin_classify_type(second) == 5,                  \
                          TEST_T_POINTER_CHECK_##OP, test_t_generic_no_tag)

/* The usual arithmetic conversions, as the conditional operator applies them. */
#define TEST_T_GENERIC_COMMON_(OP, first, second)       \
    _Generic((1 ? (first) : (second)),                  \
        int: test_t_quick_check_##OP##_TYPE_INT,              \
        unsigned int: test_t_quick_check_##OP##_TYPE_U_INT,   \
        long: test_t_quick_check_##OP##_TYPE_L_INT,           \
        unsigned long: test_t_quick_check_##OP##_TYPE_U_L_INT, \
        float: test_t_quick_check_##OP##_TYPE_FLOAT,          \
        double: test_t_quick_check_##OP##_TYPE_DOUBLE,        \
        long double: test_t_quick_check_##OP##_TYPE_L_DOUBLE, \
        long long: test_t_check_long_long_##OP,       \
        unsigned long long: test_t_check_unsigned_long_long_##OP, \
        char *: test_t_check_text_##OP,                 \
        const char *: test_t_check_text_##OP,           \
        default: TEST_T_GENERIC_POINTER_(OP, first, second))

/* Two chars stay TYPE_CHAR (the conditional operator would promote them). */
#define TEST_T_GENERIC_FUNCTION_(OP, first, second)                                  \
    _Generic((first),                                                                \
        char: _Generic((second), char: test_t_quick_check_##OP##_TYPE_CHAR,                \
                       default: TEST_T_GENERIC_COMMON_(OP, first, second)),          \
        unsigned char: _Generic((second), unsigned char: test_t_quick_check_##OP##_TYPE_U_CHAR, \
                                default: TEST_T_GENERIC_COMMON_(OP, first, second)), \
        default: TEST_T_GENERIC_COMMON_(OP, first, second))

#define TEST_T_GENERIC_FORM_(OP, first, second, first_text, second_text, fatal)          \
    TEST_T_FORM_(TEST_T_GENERIC_FUNCTION_(OP, first, second)(                           \
                     (first), (second), first_text, second_text, __FILE__, __LINE__, __func__), \
                 fatal)

#endif

#endif /* TEST_T_STANDARD_TOO_OLD_ */

#endif
