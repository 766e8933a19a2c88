#ifndef TEST_T_NATURAL_HPP
#define TEST_T_NATURAL_HPP

/* TEST_T_CHECK(expression) and its kin (C++17): a comparison at the top of
 * the expression is taken apart, so that a failure shows both values.
 * test_t::decompose() ->* a == b parses as (decompose() ->* a) == b, as
 * ->* binds tighter than every binary operator but .*: the first operand
 * is caught, arithmetic on it (a + 1 == b) is done on the caught value,
 * then the comparison takes the second. && and || see a truth value. */

#include <string>
#include <type_traits>
#include <utility>

#include "generic_forms.h"
#include "values.hpp"

namespace test_t {

template <class L, class R>
struct natural_binary {
    const L &first;
    const R &second;
    const char *op_text;
    bool holds;
    std::string text() const { return value_text(first) + " " + op_text + " " + value_text(second); }
    // So that `a == b && c` is a plain truth value.
    explicit operator bool() const { return holds; }
};

/* The arithmetic and bitwise operators that may stand between the first
 * operand and the comparison: X(operator token). */
#define TEST_T_FOR_EACH_NATURAL_ARITHMETIC(X) X(+) X(-) X(*) X(/) X(%) X(<<) X(>>) X(&) X(|) X(^)

/* The caught operand: a reference to the first operand, or the value that
 * arithmetic on it made. */
template <class H>
struct natural_operand {
    using value_type = std::remove_cv_t<std::remove_reference_t<H>>;
    H value;
#define TEST_T_NATURAL_COMPARISON_(OP, op_text, oper_token, ...)                                   \
    template <class R>                                                                          \
    natural_binary<value_type, R> operator oper_token(const R &second) const {                  \
        return {value, second, op_text,                                                         \
                test_t_generic::oper<test_t_generic::op_##OP>::holds(value, second)};           \
    }
    TEST_T_FOR_EACH_OP(TEST_T_NATURAL_COMPARISON_, ~)
#undef TEST_T_NATURAL_COMPARISON_
#define TEST_T_NATURAL_ARITHMETIC_(oper_token)                                                  \
    template <class R>                                                                          \
    auto operator oper_token(const R &second) const {                                           \
        using result = std::decay_t<decltype(value oper_token second)>;                         \
        return natural_operand<result>{value oper_token second};                                \
    }
    TEST_T_FOR_EACH_NATURAL_ARITHMETIC(TEST_T_NATURAL_ARITHMETIC_)
#undef TEST_T_NATURAL_ARITHMETIC_
    explicit operator bool() const { return static_cast<bool>(value); }
};

struct decompose {
    template <class L>
    natural_operand<const L &> operator->*(const L &value) const {
        return {value};
    }
};

template <class L, class R>
bool natural_check(bool expected, const natural_binary<L, R> &checked, const char *text,
                   const char *file, int line, const char *func) {
    if (checked.holds == expected)
        return test_t_check_expression(true, expected, text, nullptr, file, line, func);
    return test_t_check_expression(false, expected, text, checked.text().c_str(), file, line, func);
}
template <class H>
bool natural_check(bool expected, const natural_operand<H> &checked, const char *text,
                   const char *file, int line, const char *func) {
    if (static_cast<bool>(checked.value) == expected)
        return test_t_check_expression(true, expected, text, nullptr, file, line, func);
    return test_t_check_expression(false, expected, text, value_text(checked.value).c_str(), file,
                                   line, func);
}
inline bool natural_check(bool expected, bool holds, const char *text, const char *file, int line,
                          const char *func) {
    return test_t_check_expression(holds == expected, expected, text, holds ? "true" : "false",
                                   file, line, func);
}

}  // namespace test_t

#endif
