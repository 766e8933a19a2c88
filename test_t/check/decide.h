// Each operator's predicate on the comparator's sign, from the operator list.
#ifndef TEST_T_CHECK_DECIDE_H
#define TEST_T_CHECK_DECIDE_H

#include "test_t_api.h"

namespace test_t {

#define TEST_T_DEFINE_HOLDS(OP, text, op, ...) \
    constexpr bool holds_##OP(int sign) { return sign op 0; }
TEST_T_FOR_EACH_OP(TEST_T_DEFINE_HOLDS, ~)
#undef TEST_T_DEFINE_HOLDS

}  // namespace test_t

#endif
