// The check functions: their verdicts, and that each call raises exactly
// one counter by one. Outside a parallel run the named variants count
// into the plain counters, whatever number their name carries.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "test_t_api.h"
#include "test_t_names.h"

namespace {

// Two values of each tag, the first ordered before the second.
char text_abc[] = "abc";
char text_abd[] = "abd";
const test_t_value_CHAR low_CHAR = -100, high_CHAR = 100;
const test_t_value_U_CHAR low_U_CHAR = 1, high_U_CHAR = 200;
const test_t_value_INT low_INT = INT_MIN, high_INT = 1;
const test_t_value_U_INT low_U_INT = 0, high_U_INT = UINT_MAX;
const test_t_value_L_INT low_L_INT = 0, high_L_INT = 1L << 32;
const test_t_value_U_L_INT low_U_L_INT = 1, high_U_L_INT = ULONG_MAX;
const test_t_value_SIZE_T low_SIZE_T = 0, high_SIZE_T = SIZE_MAX;
const test_t_value_FLOAT low_FLOAT = 1.00001f, high_FLOAT = 1.0000101f;  // adjacent floats
const test_t_value_DOUBLE low_DOUBLE = 0.5, high_DOUBLE = 1.0;
const test_t_value_L_DOUBLE low_L_DOUBLE = 1.0L, high_L_DOUBLE = 1.0L + 1e-13L;
test_t_value_STRING const low_STRING = text_abc, high_STRING = text_abd;

struct CheckCase {
    std::string name;
    bool expected;
    std::function<bool()> plain;
    std::function<bool(const char *)> named;
};

void PrintTo(const CheckCase &c, std::ostream *os) { *os << c.name; }

// What each operator answers for a first operand below, equal to and above
// the second (comparator sign <0, 0, >0), written out by hand rather than
// derived from the operators under test.
struct Verdicts {
    const char *op;
    bool below, equal, above;
};
const Verdicts verdicts[] = {
    //      <0     0      >0
    {"EQ", false, true, false},
    {"NE", true, false, true},
    {"LT", true, false, false},
    {"LE", true, true, false},
    {"GT", false, false, true},
    {"GE", false, true, true},
};

const Verdicts *verdicts_of(const std::string &op) {
    for (const Verdicts &v : verdicts)
        if (op == v.op) return &v;
    return nullptr;
}

template <typename V>
struct OperatorRow {
    const char *op;
    bool (*plain)(V, V);
    bool (*named)(V, V, const char *);
};

// For each operator: (low, high), (low, low) and (high, low), whose
// comparator signs are <0, 0 and >0. An operator missing from the table
// gets no case here; OperatorTable.CoversTheOperatorList fails for it.
template <typename V, size_t N>
void add_cases(std::vector<CheckCase> &cases, const char *tag, V low, V high,
               const OperatorRow<V> (&rows)[N]) {
    struct Pair {
        const char *name;
        V first, second;
        bool Verdicts::*expected;
    };
    const Pair pairs[] = {{"low_high", low, high, &Verdicts::below},
                          {"low_low", low, low, &Verdicts::equal},
                          {"high_low", high, low, &Verdicts::above}};
    for (const OperatorRow<V> &row : rows) {
        const Verdicts *expected = verdicts_of(row.op);
        if (expected == nullptr) continue;
        for (const Pair &pair : pairs) {
            const V a = pair.first, b = pair.second;
            const auto plain = row.plain;
            const auto named = row.named;
            cases.push_back({std::string(tag) + "_" + row.op + "_" + pair.name,
                             expected->*pair.expected, [=] { return plain(a, b); },
                             [=](const char *name) { return named(a, b, name); }});
        }
    }
}

#define TEST_T_ROW(OP, text, op, T, type) {#OP, expected_##OP##_TYPE_##T, expected_##OP##_name_TYPE_##T},
#define TEST_T_ADD_TAG(T, type)                                                        \
    {                                                                                  \
        static const OperatorRow<test_t_value_##T> rows[] = {                          \
            TEST_T_FOR_EACH_OP(TEST_T_ROW, T, type)};                                  \
        add_cases<test_t_value_##T>(cases, #T, low_##T, high_##T, rows);               \
    }

std::vector<CheckCase> comparison_cases() {
    std::vector<CheckCase> cases;
    TEST_T_FOR_EACH_TYPE(TEST_T_ADD_TAG)
    return cases;
}

std::vector<CheckCase> edge_cases() {
    static char first_abc[] = "abc";
    static char second_abc[] = "abc";
    return {
        {"FLOAT_EQ_itself", true, [] { return expected_EQ_TYPE_FLOAT(1.00001f, 1.00001f); },
         [](const char *n) { return expected_EQ_name_TYPE_FLOAT(1.00001f, 1.00001f, n); }},
        // Adjacent doubles near 1 lie within the double window.
        {"DOUBLE_EQ_adjacent", true,
         [] { return expected_EQ_TYPE_DOUBLE(1.0000000100000002, 1.00000001); },
         [](const char *n) { return expected_EQ_name_TYPE_DOUBLE(1.0000000100000002, 1.00000001, n); }},
        {"INT_LE_3_3", true, [] { return expected_LE_TYPE_INT(3, 3); },
         [](const char *n) { return expected_LE_name_TYPE_INT(3, 3, n); }},
        {"INT_GE_4_3", true, [] { return expected_GE_TYPE_INT(4, 3); },
         [](const char *n) { return expected_GE_name_TYPE_INT(4, 3, n); }},
        {"STRING_EQ_separate_buffers", true,
         [] { return expected_EQ_TYPE_STRING(first_abc, second_abc); },
         [](const char *n) { return expected_EQ_name_TYPE_STRING(first_abc, second_abc, n); }},
        {"STRING_NE_separate_buffers", false,
         [] { return expected_NE_TYPE_STRING(first_abc, second_abc); },
         [](const char *n) { return expected_NE_name_TYPE_STRING(first_abc, second_abc, n); }},
        // A null text is not equal to a text, and does not crash.
        {"STRING_EQ_null", false, [] { return expected_EQ_TYPE_STRING(nullptr, first_abc); },
         [](const char *n) { return expected_EQ_name_TYPE_STRING(nullptr, first_abc, n); }},
        {"STRING_NE_null", true, [] { return expected_NE_TYPE_STRING(first_abc, nullptr); },
         [](const char *n) { return expected_NE_name_TYPE_STRING(first_abc, nullptr, n); }},
        {"true_f_true", true, [] { return expected_true_f(true); },
         [](const char *n) { return expected_true_f_name(true, n); }},
        {"true_f_false", false, [] { return expected_true_f(false); },
         [](const char *n) { return expected_true_f_name(false, n); }},
        {"false_f_false", true, [] { return expected_false_f(false); },
         [](const char *n) { return expected_false_f_name(false, n); }},
        {"false_f_true", false, [] { return expected_false_f(true); },
         [](const char *n) { return expected_false_f_name(true, n); }},
    };
}

// The table above has one row per operator of the list, in its order: a
// new operator needs its expected verdicts written out before it is tested.
TEST(OperatorTable, CoversTheOperatorList) {
#define TEST_T_OP_NAME(OP, text, op, ...) #OP,
    const std::vector<std::string> listed = {TEST_T_FOR_EACH_OP(TEST_T_OP_NAME, ~)};
#undef TEST_T_OP_NAME
    std::vector<std::string> tabled;
    for (const Verdicts &v : verdicts) tabled.push_back(v.op);
    EXPECT_EQ(listed, tabled);
}

struct Counters {
    uint64_t pass_local, fail_local, pass_global, fail_global;

    static Counters now() {
        return {count_pass_local, count_fail_local, count_pass_global, count_fail_global};
    }
};

// One passing call raises count_pass_local alone, one failing call
// count_fail_local alone.
void expect_one_count(const Counters &before, bool passed) {
    const Counters after = Counters::now();
    EXPECT_EQ(after.pass_local - before.pass_local, passed ? 1u : 0u);
    EXPECT_EQ(after.fail_local - before.fail_local, passed ? 0u : 1u);
    EXPECT_EQ(after.pass_global, before.pass_global);
    EXPECT_EQ(after.fail_global, before.fail_global);
}

void dummy_body(void) {}

// Body names whose numbers are within and beyond the run list.
const char *const names[] = {"TEST_float_equal____0", "TEST_float_equal____4",
                             "TEST_____1000000", "TEST_x____99999999999999999999", "no number"};

// is_parallel_nb is what -p sets before any run starts; with it set and no
// parallel run under way, the counts must still land in the plain counters.
class Check : public ::testing::TestWithParam<std::tuple<CheckCase, bool>> {
protected:
    static void SetUpTestSuite() {
        // A run list of a few tests, so that some names carry a number
        // below count_tests although no parallel run exists.
        while (count_tests < 5) append_func(dummy_body, "TEST(dummy): test N\xC2\xB0 0|");
    }
    void SetUp() override {
        is_parallel_nb = std::get<1>(GetParam());
        count_pass_local = count_fail_local = 0;
    }
    void TearDown() override { is_parallel_nb = false; }
};

TEST_P(Check, PlainVariantCountsOnce) {
    const CheckCase &c = std::get<0>(GetParam());
    const Counters before = Counters::now();
    EXPECT_EQ(c.plain(), c.expected);
    expect_one_count(before, c.expected);
}

TEST_P(Check, NamedVariantOutsideAParallelRunCountsIntoThePlainCounters) {
    const CheckCase &c = std::get<0>(GetParam());
    ASSERT_EQ(count_pass_test, nullptr);
    ASSERT_EQ(count_fail_test, nullptr);
    for (const char *name : names) {
        SCOPED_TRACE(name);
        const Counters before = Counters::now();
        EXPECT_EQ(c.named(name), c.expected);
        expect_one_count(before, c.expected);
    }
}

std::string case_name(const ::testing::TestParamInfo<Check::ParamType> &info) {
    return std::get<0>(info.param).name + (std::get<1>(info.param) ? "_flag_set" : "");
}

INSTANTIATE_TEST_SUITE_P(AllTagsAndOperators, Check,
                         ::testing::Combine(::testing::ValuesIn(comparison_cases()),
                                            ::testing::Bool()),
                         case_name);
INSTANTIATE_TEST_SUITE_P(EdgeCases, Check,
                         ::testing::Combine(::testing::ValuesIn(edge_cases()), ::testing::Bool()),
                         case_name);

}  // namespace
