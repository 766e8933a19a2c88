#ifndef TEST_T_GENERIC_FORMS_H
#define TEST_T_GENERIC_FORMS_H

/* EXPECT_EQ(a, b), ASSERT_LT(a, b), ...: the comparison forms that pick
 * the type tag from the operands' type and then do exactly what the typed
 * form of that tag does. Two operands of one tagged type use its tag;
 * otherwise the usual arithmetic conversions decide; char * and
 * const char * are TYPE_STRING; size_t is unsigned long (TYPE_U_L_INT).
 * Each operand is evaluated once. */

#include "test_t_api.h"

/* Under an older standard test_t_export.h has said so once; what follows
 * would only add errors of its own. */
#ifndef TEST_T_STANDARD_TOO_OLD_

#ifdef __cplusplus
#include <type_traits>
#include <utility>

namespace test_t_generic {

#define TEST_T_GENERIC_OP_NAME_(OP, text, op, ...) op_##OP,
enum op { TEST_T_FOR_EACH_OP(TEST_T_GENERIC_OP_NAME_, ~) };
#undef TEST_T_GENERIC_OP_NAME_

template <class V>
struct no_tag : std::false_type {};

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

#define TEST_T_GENERIC_CALL_OP_(OP, text, oper, T, type)                                 \
    if constexpr (O == op_##OP)                                                          \
        return test_t_check_##OP##_TYPE_##T(operand<type>(a), operand<type>(b),          \
                                            first_text, second_text, file, line, func); \
    else
// The first tag of a type wins, so size_t (unsigned long) takes TYPE_U_L_INT.
#define TEST_T_GENERIC_BRANCH_(T, type)                      \
    if constexpr (std::is_same_v<V, type>) {                 \
        TEST_T_FOR_EACH_OP(TEST_T_GENERIC_CALL_OP_, T, type) \
        {}                                                   \
    } else

template <op O, class A, class B>
bool check(A a, B b, const char *first_text, const char *second_text, const char *file, int line,
           const char *func) {
    using V = operand_t<A, B>;
    TEST_T_FOR_EACH_TYPE(TEST_T_GENERIC_BRANCH_) {
        static_assert(no_tag<V>::value,
                      "EXPECT_EQ and the other generic forms take operands of type char, "
                      "unsigned char, int, unsigned, long, unsigned long (size_t), float, "
                      "double, long double, char * or const char *");
    }
    return false;
}
#undef TEST_T_GENERIC_BRANCH_
#undef TEST_T_GENERIC_CALL_OP_

}  // namespace test_t_generic

#define TEST_T_GENERIC_FORM_(OP, first, second, first_text, second_text, on_failure)      \
    do {                                                                                 \
        if (!test_t_generic::check<test_t_generic::op_##OP>(                             \
                first, second, first_text, second_text, __FILE__, __LINE__, __func__)) { \
            on_failure                                                                   \
        }                                                                                \
    } while (0)

#else /* C11 */

/* Called when no tag fits: compiling such a call stops with this message.
 * It takes any arguments, so that the message is the one error such a call
 * gives; hence no prototype. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstrict-prototypes"
bool test_t_generic_no_tag()
    __attribute__((error("EXPECT_EQ and the other generic forms take operands of type char, "
                         "unsigned char, int, unsigned, long, unsigned long (size_t), float, "
                         "double, long double, char * or const char *")));
#pragma GCC diagnostic pop

/* The usual arithmetic conversions, as the conditional operator applies them. */
#define TEST_T_GENERIC_COMMON_(OP, first, second)       \
    _Generic((1 ? (first) : (second)),                  \
        int: test_t_check_##OP##_TYPE_INT,              \
        unsigned int: test_t_check_##OP##_TYPE_U_INT,   \
        long: test_t_check_##OP##_TYPE_L_INT,           \
        unsigned long: test_t_check_##OP##_TYPE_U_L_INT, \
        float: test_t_check_##OP##_TYPE_FLOAT,          \
        double: test_t_check_##OP##_TYPE_DOUBLE,        \
        long double: test_t_check_##OP##_TYPE_L_DOUBLE, \
        char *: test_t_check_text_##OP,                 \
        const char *: test_t_check_text_##OP,           \
        default: test_t_generic_no_tag)

/* Two chars stay TYPE_CHAR (the conditional operator would promote them). */
#define TEST_T_GENERIC_FUNCTION_(OP, first, second)                                  \
    _Generic((first),                                                                \
        char: _Generic((second), char: test_t_check_##OP##_TYPE_CHAR,                \
                       default: TEST_T_GENERIC_COMMON_(OP, first, second)),          \
        unsigned char: _Generic((second), unsigned char: test_t_check_##OP##_TYPE_U_CHAR, \
                                default: TEST_T_GENERIC_COMMON_(OP, first, second)), \
        default: TEST_T_GENERIC_COMMON_(OP, first, second))

#define TEST_T_GENERIC_FORM_(OP, first, second, first_text, second_text, on_failure)     \
    do {                                                                                \
        if (!TEST_T_GENERIC_FUNCTION_(OP, first, second)(                               \
                (first), (second), first_text, second_text, __FILE__, __LINE__, __func__)) { \
            on_failure                                                                  \
        }                                                                               \
    } while (0)

#endif

#endif /* TEST_T_STANDARD_TOO_OLD_ */

#endif
