// A suite in GoogleTest's own style over the API that suites use, built
// both against GoogleTest and against test_t::gtest_main: each test must
// get the same verdict, and each failure the same text, from both. The
// tests named Fails* fail on purpose.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

// ---- plain tests and the comparison forms ----

TEST(Compare, Passes) {
    EXPECT_EQ(4, 2 + 2);
    EXPECT_NE(1, 2);
    EXPECT_LT(1, 2);
    EXPECT_LE(2, 2);
    EXPECT_GT(3, 2);
    EXPECT_GE(3, 3);
    ASSERT_TRUE(true) << "never shown";
    EXPECT_FALSE(false);
    std::vector<int> v{1, 2, 3};
    EXPECT_EQ(v.size(), 3u);
    // A std::string against a literal compares the text, unlike two char pointers.
    EXPECT_EQ(std::string("abc"), "abc");
}

TEST(Compare, FailsEqWithValues) {
    // A named variable makes the failure text show both the expression and its value, 41, while
    // the literal 42 speaks for itself.
    const int answer = 41;
    EXPECT_EQ(answer, 42) << "the answer is " << 42;
}

TEST(Compare, FailsOrderForms) {
    // With 3 and 5 each of the five checks is false, and as EXPECT forms go on, the test reports
    // five failures.
    const int a = 3, b = 5;
    EXPECT_NE(a, a);
    EXPECT_LT(b, a);
    EXPECT_LE(b, a);
    EXPECT_GT(a, b);
    EXPECT_GE(a, b);
}

TEST(Compare, FailsBoolean) {
    const bool ready = false;
    EXPECT_TRUE(ready);
    EXPECT_FALSE(!ready) << "with a message";
}

TEST(Compare, CharPointersCompareAsPointers) {
    const char *literal = "same";
    const char *alias = literal;
    EXPECT_EQ(literal, alias);
    // The array has storage of its own, so its address differs from the literal's although the
    // characters are equal; EXPECT_STREQ looks at the characters.
    char copy[] = "same";
    EXPECT_NE(literal, static_cast<const char *>(copy));
    EXPECT_STREQ(literal, copy);
}

TEST(Compare, DoublesCompareExactly) {
    // In binary the sum is one representable step above 0.3, so exact comparison tells them apart,
    // while EXPECT_DOUBLE_EQ allows four such steps.
    const double sum = 0.1 + 0.2;
    EXPECT_NE(sum, 0.3);
    EXPECT_DOUBLE_EQ(sum, 0.3);
    EXPECT_FLOAT_EQ(0.1f + 0.2f, 0.3f);
    EXPECT_NEAR(sum, 0.3, 1e-9);
}

TEST(Compare, FailsDoubleEq) {
    EXPECT_DOUBLE_EQ(1.0, 1.5);
    EXPECT_FLOAT_EQ(2.0f, 2.5f);
    // The distance is 0.5, twice the allowed 0.25.
    EXPECT_NEAR(1.0, 1.5, 0.25);
}

TEST(Compare, FailsStrings) {
    const char *null_text = nullptr;
    EXPECT_STREQ("hello", "world");
    // A null pointer differs from any text, even an empty one, and must be reported without being
    // read.
    EXPECT_STREQ(null_text, "x");
    EXPECT_STRNE("same", "same");
    EXPECT_STRCASEEQ("ABC", "abd");
    EXPECT_STRCASENE("ABC", "abc");
    // The tab and the quotes have to come out escaped in the failure text, so this compares the
    // escaping of both builds too.
    EXPECT_EQ(std::string("tab\t\"quoted\""), std::string("other"));
}

TEST(Compare, StringsIgnoringCase) {
    EXPECT_STRCASEEQ("Hello", "hELLO");
    EXPECT_STRNE("a", "b");
    const char *null_text = nullptr;
    // Two null pointers count as equal text.
    EXPECT_STREQ(null_text, nullptr);
}

// ---- fatal failures return from the current function only ----

void check_positive(int value) {
    // The ASSERT form returns from this function with no value, which is why the function must be
    // void. The caller runs on unless it asks for the failure.
    ASSERT_GT(value, 0) << "value must be positive";
}

int reached = 0;

TEST(Fatal, FailsInHelperAndContinues) {
    check_positive(-1);
    // Reached only if the helper's fatal failure did not end the caller. The count lives outside
    // the test, so a second run in the same process would find 2 below.
    ++reached;
    EXPECT_TRUE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(reached, 1);
}

TEST(Fatal, FailsAssertStopsBody) {
    ASSERT_EQ(1, 2);
    // A second failure in the report would show that the assertion above did not return.
    ADD_FAILURE() << "not reached";
}

TEST(Fatal, NoFatalFailureForms) {
    EXPECT_NO_FATAL_FAILURE(check_positive(1));
    ASSERT_NO_FATAL_FAILURE(check_positive(2));
}

TEST(Fatal, FailsNoFatalFailure) {
    // The helper's own fatal failure is recorded first, then the form adds a non-fatal one for
    // having seen it. HasFailure covers both kinds.
    EXPECT_NO_FATAL_FAILURE(check_positive(-2));
    EXPECT_TRUE(HasFailure());
}

// A failure reported on a thread that the body started belongs to the
// test: the body sees it once the thread has ended.
TEST(Threads, BodySeesAStartedThreadsFailure) {
    // The join comes before the question, so the thread's failure is already recorded. The test
    // fails in any case; a second failure appears only when the body could not see the first.
    std::thread([] { ADD_FAILURE() << "from a started thread"; }).join();
    if (!HasNonfatalFailure()) ADD_FAILURE() << "the body did not see its thread's failure";
}

TEST(Threads, BodySeesAStartedThreadsFatalFailure) {
    std::thread([] { FAIL() << "fatal, from a started thread"; }).join();
    if (!HasFatalFailure()) ADD_FAILURE() << "the body did not see its thread's fatal failure";
}

TEST(Threads, NoFatalFailureFormLooksAtItsOwnThread) {
    // The form looks for fatal failures of the thread it runs on, so it adds none of its own here.
    // The test still fails through the one from the started thread.
    EXPECT_NO_FATAL_FAILURE(std::thread([] { FAIL() << "fatal elsewhere"; }).join());
}

// ---- messages, traces, explicit outcomes ----

TEST(Outcome, Succeeds) { SUCCEED() << "fine"; }

TEST(Outcome, FailsWithFail) {
    FAIL() << "stopped here";
    ADD_FAILURE() << "not reached";
}

TEST(Outcome, FailsWithAddFailureAt) {
    // The report must name elsewhere.cc and 77 as the place instead of this file.
    ADD_FAILURE_AT("elsewhere.cc", 77) << "reported at another place";
}

TEST(Outcome, Skipped) {
    // The skip returns from the body, so the failure below must not turn the outcome into a
    // failure.
    GTEST_SKIP() << "not on this machine";
    ADD_FAILURE() << "not reached";
}

TEST(Outcome, FailsWithTrace) {
    SCOPED_TRACE("outer");
    {
        // A trace lasts until its scope ends: the first failure carries both inner 2 and outer,
        // the second only outer. The text may also be built from a Message.
        SCOPED_TRACE(testing::Message() << "inner " << 2);
        EXPECT_EQ(1, 0);
    }
    EXPECT_EQ(2, 0);
}

// The exception leaves the body and has to be turned into a failure that quotes its text, with the
// later tests still run.
TEST(Outcome, FailsThrowingBody) { throw std::runtime_error("from the body"); }

// The prefix works on the suite's name as well as on the test's, so neither body here may run.
TEST(DISABLED_Outcome, NeverRuns) { FAIL(); }
TEST(Outcome, DISABLED_NeverRunsEither) { FAIL(); }

// ---- exceptions ----

void throw_range() { throw std::out_of_range("index 9"); }
void no_throw() {}

TEST(Exceptions, Pass) {
    EXPECT_THROW(throw_range(), std::out_of_range);
    // A base class of the thrown type is accepted too, as in a catch by reference.
    EXPECT_THROW(throw_range(), std::exception);
    EXPECT_ANY_THROW(throw 1);
    EXPECT_NO_THROW(no_throw());
}

// In order: nothing thrown, another type thrown, nothing thrown again, an unwanted standard
// exception whose text can be shown, and an unwanted int that has none.
TEST(Exceptions, FailsThrowForms) {
    EXPECT_THROW(no_throw(), std::out_of_range);
    EXPECT_THROW(throw_range(), std::invalid_argument);
    EXPECT_ANY_THROW(no_throw());
    EXPECT_NO_THROW(throw_range());
    EXPECT_NO_THROW(throw 3);
}

// ---- predicates and assertion results ----

bool is_even(int n) { return n % 2 == 0; }
bool sums_to(int a, int b, int c) { return a + b == c; }
bool all_five(int a, int b, int c, int d, int e) { return a + b + c + d + e == 5; }

// The result carries its own explanation, so a failing EXPECT_TRUE on it can say that 5 is odd
// instead of only that the value was false.
testing::AssertionResult IsEven(int n) {
    if (n % 2 == 0) return testing::AssertionSuccess() << n << " is even";
    return testing::AssertionFailure() << n << " is odd";
}

// A format predicate gets the source texts of its arguments first, then their values. For 2 and
// five it yields: 2 and five (2 and 5) differ in parity. A negative difference works as well,
// since -3 % 2 is -1, not 0.
testing::AssertionResult SameParity(const char *a_text, const char *b_text, int a, int b) {
    if ((a - b) % 2 == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << a_text << " and " << b_text << " (" << a << " and " << b
                                       << ") differ in parity";
}

TEST(Predicates, Pass) {
    EXPECT_PRED1(is_even, 4);
    EXPECT_PRED3(sums_to, 1, 2, 3);
    EXPECT_PRED5(all_five, 1, 1, 1, 1, 1);
    EXPECT_TRUE(IsEven(2));
    EXPECT_FALSE(IsEven(3));
    EXPECT_PRED_FORMAT2(SameParity, 3, 5);
    // Equal values pass: this form means less than or almost equal.
    EXPECT_PRED_FORMAT2(testing::FloatLE, 1.0f, 1.0f);
    EXPECT_PRED_FORMAT2(testing::DoubleLE, 1.0, 2.0);
}

TEST(Predicates, FailsPredicates) {
    const int five = 5;
    EXPECT_PRED1(is_even, five);
    EXPECT_PRED3(sums_to, 1, 2, five);
    EXPECT_TRUE(IsEven(five));
    EXPECT_PRED_FORMAT2(SameParity, 2, five);
    EXPECT_PRED_FORMAT2(testing::DoubleLE, 2.0, 1.0);
}

// Every arity of the generated predicate forms, going on and stopping;
// the stopping form's failure ends the test.
const auto ascending = [](auto... v) {
    // A generic lambda is one object that serves every arity, where a function template would need
    // its type arguments spelled out for the macro. With one value the loop does not run and the
    // answer is true.
    const long values[] = {static_cast<long>(v)...};
    for (size_t k = 1; k < sizeof values / sizeof values[0]; ++k)
        if (values[k - 1] >= values[k]) return false;
    return true;
};

template <class... Args>
testing::AssertionResult Ascending(const Args &...args) {
    std::vector<std::string> texts;
    std::vector<long> values;
    // The arguments arrive as n texts followed by n values. Sorting them by type keeps the order
    // within each group, so texts[k] belongs to values[k]. An argument that converts to a char
    // pointer would land among the texts.
    const auto take = [&](const auto &a) {
        if constexpr (std::is_convertible_v<decltype(a), const char *>)
            texts.push_back(a);
        else
            values.push_back(a);
    };
    (take(args), ...);
    // The first pair out of order gives the message: for 1, 3, 2 it is found at k = 2 and reads 3
    // is not below 2.
    for (size_t k = 1; k < values.size(); ++k)
        if (values[k - 1] >= values[k])
            return testing::AssertionFailure() << texts[k - 1] << " is not below " << texts[k];
    return testing::AssertionSuccess();
}

TEST(Predicates, EveryArity) {
    EXPECT_PRED1(ascending, 1);
    EXPECT_PRED2(ascending, 1, 2);
    EXPECT_PRED3(ascending, 1, 2, 3);
    EXPECT_PRED4(ascending, 1, 2, 3, 4);
    EXPECT_PRED5(ascending, 1, 2, 3, 4, 5);
    ASSERT_PRED1(ascending, 1);
    ASSERT_PRED2(ascending, 1, 2);
    ASSERT_PRED3(ascending, 1, 2, 3);
    ASSERT_PRED4(ascending, 1, 2, 3, 4);
    ASSERT_PRED5(ascending, 1, 2, 3, 4, 5);
    EXPECT_PRED_FORMAT1(Ascending, 1);
    EXPECT_PRED_FORMAT2(Ascending, 1, 2);
    EXPECT_PRED_FORMAT3(Ascending, 1, 2, 3);
    EXPECT_PRED_FORMAT4(Ascending, 1, 2, 3, 4);
    EXPECT_PRED_FORMAT5(Ascending, 1, 2, 3, 4, 5);
    ASSERT_PRED_FORMAT1(Ascending, 1);
    ASSERT_PRED_FORMAT2(Ascending, 1, 2);
    ASSERT_PRED_FORMAT3(Ascending, 1, 2, 3);
    ASSERT_PRED_FORMAT4(Ascending, 1, 2, 3, 4);
    ASSERT_PRED_FORMAT5(Ascending, 1, 2, 3, 4, 5);
}

TEST(Predicates, FailsEveryArity) {
    const int one = 1;
    EXPECT_PRED2(ascending, 2, one);
    EXPECT_PRED4(ascending, 1, 2, 4, 3);
    EXPECT_PRED_FORMAT3(Ascending, 1, 3, 2);
    EXPECT_PRED_FORMAT5(Ascending, 1, 2, 3, 5, one);
    // The pair 4, 3 fails already, and the ASSERT form then leaves the body.
    ASSERT_PRED_FORMAT4(Ascending, 4, 3, 2, 1);
    ADD_FAILURE() << "the stopping form went on";
}

TEST(Predicates, FailsAStoppingPredicate) {
    // Equal neighbours are not ascending, so the last pair, 4 and 4, fails.
    ASSERT_PRED5(ascending, 1, 2, 3, 4, 4);
    ADD_FAILURE() << "the stopping form went on";
}

// ---- printing of values ----

struct Point {
    int x, y;
    bool operator==(const Point &other) const { return x == other.x && y == other.y; }
};
// Found by argument-dependent lookup, so it must stay in the namespace of Point.
void PrintTo(const Point &p, std::ostream *os) { *os << "Point(" << p.x << ", " << p.y << ")"; }

struct Streamed {
    int v;
    bool operator==(const Streamed &other) const { return v == other.v; }
};
// The other way to make a type printable: a stream operator, found by the same lookup.
std::ostream &operator<<(std::ostream &os, const Streamed &s) { return os << "Streamed{" << s.v << "}"; }

TEST(Printing, PrintToString) {
    EXPECT_EQ(testing::PrintToString(3), "3");
    // A string prints in quotes with its inner quote escaped; a char prints with its code in
    // decimal and hex, as for a: 97 and 0x61. Containers, pairs and tuples apply these rules to
    // their elements.
    EXPECT_EQ(testing::PrintToString(std::string("a\"b")), "\"a\\\"b\"");
    EXPECT_EQ(testing::PrintToString(std::vector<int>{1, 2}), "{ 1, 2 }");
    EXPECT_EQ(testing::PrintToString(std::make_pair(1, std::string("x"))), "(1, \"x\")");
    EXPECT_EQ(testing::PrintToString(Point{1, 2}), "Point(1, 2)");
    EXPECT_EQ(testing::PrintToString(Streamed{7}), "Streamed{7}");
    EXPECT_EQ(testing::PrintToString('a'), "'a' (97, 0x61)");
    EXPECT_EQ(testing::PrintToString(true), "true");
    EXPECT_EQ(testing::PrintToString(std::make_tuple(1, 'b', 2.5)), "(1, 'b' (98, 0x62), 2.5)");
}

TEST(Printing, FailsWithUserTypes) {
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments;
    // Streamed{1} has no comma and needs none.
    EXPECT_EQ((Point{1, 2}), (Point{3, 4}));
    EXPECT_EQ(Streamed{1}, Streamed{2});
    const std::vector<int> got{1, 2, 3}, wanted{1, 2, 4};
    EXPECT_EQ(got, wanted);
    const std::map<int, std::string> m{{1, "one"}};
    EXPECT_EQ(m, (std::map<int, std::string>{{2, "two"}}));
}

// ---- fixtures ----

class Counted : public testing::Test {
protected:
    // The suite hooks run once around all tests of the fixture, SetUp and TearDown around each
    // one. Static members carry the counts across tests, as each test gets a new object.
    static void SetUpTestSuite() { ++suite_set_ups; }
    static void TearDownTestSuite() { ++suite_tear_downs; }
    void SetUp() override { value = 10; }
    void TearDown() override { ++tear_downs; }
    int value = 0;
    static int suite_set_ups, suite_tear_downs, tear_downs;
};
int Counted::suite_set_ups = 0;
int Counted::suite_tear_downs = 0;
int Counted::tear_downs = 0;

TEST_F(Counted, SetUpRan) {
    EXPECT_EQ(value, 10);
    EXPECT_EQ(suite_set_ups, 1);
    // The suite is torn down only after its last test, so inside any of its tests this is still 0.
    EXPECT_EQ(suite_tear_downs, 0);
    // Left behind on purpose for the next test: if the object were reused without a new set-up,
    // FreshObject would see 99.
    value = 99;
}

TEST_F(Counted, FreshObject) {
    EXPECT_EQ(value, 10);
    EXPECT_EQ(suite_set_ups, 1);
}

TEST_F(Counted, FailsInBody) {
    EXPECT_EQ(value, 11);
    EXPECT_EQ(suite_set_ups, 1);
}

class OldSpelling : public testing::Test {
protected:
    // The older name of the suite hook must still be called; the test below sees that by the
    // count.
    static void SetUpTestCase() { ++set_ups; }
    static int set_ups;
};
int OldSpelling::set_ups = 0;

TEST_F(OldSpelling, SetUpTestCaseRan) { EXPECT_EQ(set_ups, 1); }

class FatalSetUp : public testing::Test {
protected:
    // A fatal failure in SetUp keeps the body from running, so the test must fail with this
    // message alone and not with the one in its body.
    void SetUp() override { ASSERT_TRUE(false) << "set-up failed"; }
};

TEST_F(FatalSetUp, FailsBeforeBody) { ADD_FAILURE() << "the body must not run"; }

TEST(Info, CurrentTestInfo) {
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    // The stopping form is needed, because the lines below read through the pointer.
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name(), "CurrentTestInfo");
    EXPECT_STREQ(info->test_suite_name(), "Info");
    EXPECT_STREQ(info->test_case_name(), "Info");
}

// ---- value-parameterised tests ----

class Square : public testing::TestWithParam<int> {};

TEST_P(Square, NonNegative) { EXPECT_GE(GetParam() * GetParam(), 0); }
// The square passes up to 3 and fails from 4 on: of the instances below, 4 fails in Small, 4 in
// Ranged, and both 7 and -7 (49) in Listed.
TEST_P(Square, FailsAboveTen) { EXPECT_LE(GetParam() * GetParam(), 10) << "param " << GetParam(); }

INSTANTIATE_TEST_SUITE_P(Small, Square, testing::Values(1, -2, 3, 4));
// The end is not included: this gives 0, 2 and 4.
INSTANTIATE_TEST_SUITE_P(Ranged, Square, testing::Range(0, 6, 2));
const int listed[] = {7, -7};
INSTANTIATE_TEST_SUITE_P(Listed, Square, testing::ValuesIn(listed));

class Flags : public testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(Flags, Combined) {
    const bool on = std::get<0>(GetParam());
    const int level = std::get<1>(GetParam());
    // Of the four combinations below only off with level 2 fails, so this test has one failing
    // instance although its name does not say so.
    EXPECT_TRUE(on || level < 2);
}

INSTANTIATE_TEST_SUITE_P(Grid, Flags, testing::Combine(testing::Bool(), testing::Values(1, 2)),
                         [](const testing::TestParamInfo<Flags::ParamType> &info) {
                             // The returned text becomes the end of the test's name, such as
                             // OffLevel2. It must be unique within the instantiation and hold only
                             // letters, digits and underscores.
                             return std::string(std::get<0>(info.param) ? "On" : "Off") +
                                    "Level" + std::to_string(std::get<1>(info.param));
                         });

class Words : public testing::TestWithParam<std::string> {};
TEST_P(Words, NotEmpty) { EXPECT_FALSE(GetParam().empty()); }
// With an empty prefix the suite's name stands without a leading part and slash:
// Words.NotEmpty/alpha.
INSTANTIATE_TEST_SUITE_P(, Words, testing::Values("alpha", "beta"),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });

// A suite of TEST_P that nothing instantiates is a failure of its own
// (GoogleTestVerification), unless allowed.
class NeverInstantiated : public testing::TestWithParam<int> {};
TEST_P(NeverInstantiated, Body) { EXPECT_GT(GetParam(), 0); }
class AllowedUninstantiated : public testing::TestWithParam<int> {};
TEST_P(AllowedUninstantiated, Body) { EXPECT_GT(GetParam(), 0); }
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AllowedUninstantiated);

// ---- typed tests ----

template <class T>
class Numbers : public testing::Test {
protected:
    T zero{};
};
using NumberTypes = testing::Types<int, long, double>;
TYPED_TEST_SUITE(Numbers, NumberTypes);

// The fixture is a base class that depends on the type parameter, so its member is found only
// through this.
TYPED_TEST(Numbers, ZeroIsZero) { EXPECT_EQ(this->zero, TypeParam(0)); }
TYPED_TEST(Numbers, FailsHalfIsZero) {
    // Division in int and long gives 0 and passes; in double it gives 0.5, so one of the three
    // types fails.
    TypeParam half = TypeParam(1) / TypeParam(2);
    EXPECT_EQ(half, TypeParam(0));
}

template <class T>
class Containers : public testing::Test {};
// The order matters here: declare the suite, define its tests, register them by name, then
// instantiate with types.
TYPED_TEST_SUITE_P(Containers);
TYPED_TEST_P(Containers, StartsEmpty) { EXPECT_TRUE(TypeParam().empty()); }
TYPED_TEST_P(Containers, GrowsByOne) {
    TypeParam c;
    // Inserting at the end works for both the vector and the string. The string's new element is a
    // NUL character, which its size counts.
    c.insert(c.end(), typename TypeParam::value_type());
    EXPECT_EQ(c.size(), 1u);
}
// Each test defined with TYPED_TEST_P has to be listed here; only listed ones are instantiated.
REGISTER_TYPED_TEST_SUITE_P(Containers, StartsEmpty, GrowsByOne);
using ContainerTypes = testing::Types<std::vector<int>, std::string>;
INSTANTIATE_TYPED_TEST_SUITE_P(Std, Containers, ContainerTypes);

// ---- death forms ----

void die_with(const char *text) {
    // The death forms match their pattern against what the child process writes to stderr, so the
    // text must go there and not to stdout.
    fprintf(stderr, "%s\n", text);
    exit(3);
}

TEST(Death, Pass) {
    // The pattern is a regular expression searched for within the output: the dot stands for the a
    // of state. The statement runs in a child process, so this test goes on after it.
    EXPECT_DEATH(die_with("fatal: broken state"), "broken st.te");
    // EXPECT_EXIT checks how the child ended as well as its output; an empty pattern accepts any
    // output.
    EXPECT_EXIT(die_with("x"), testing::ExitedWithCode(3), "");
    EXPECT_EXIT(raise(SIGABRT), testing::KilledBySignal(SIGABRT), "");
    ASSERT_DEATH_IF_SUPPORTED(abort(), "");
}

TEST(Death, FailsWrongMessage) { EXPECT_DEATH(die_with("fatal: other"), "broken"); }
// The statement returns, so the child survives it, and that is the failure.
TEST(Death, FailsDoesNotDie) { EXPECT_DEATH(no_throw(), ""); }
TEST(Death, FailsWrongCode) { EXPECT_EXIT(die_with("x"), testing::ExitedWithCode(4), "x"); }
// Each status predicate wants its own kind of end as well as its number:
// an exit with code 6 is no death by signal 6, nor a death by SIGABRT an
// exit with its number.
TEST(Death, FailsWrongKindOfEnd) {
    EXPECT_EXIT(raise(SIGABRT), testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EXIT(exit(SIGABRT), testing::KilledBySignal(SIGABRT), "");
    EXPECT_EXIT(raise(SIGABRT), testing::ExitedWithCode(SIGABRT), "");
}

// ---- what a test produces about its own failures ----

void fail_fatally() { FAIL() << "inner"; }

TEST(Spi, CatchesFailures) {
    // The failure is caught and compared by kind and text. It does not count against this test,
    // which therefore passes.
    EXPECT_FATAL_FAILURE(fail_fatally(), "inner");
    EXPECT_NONFATAL_FAILURE(ADD_FAILURE() << "counted", "counted");
}

// SUCCEED produces no failure where exactly one is expected, so the form itself fails.
TEST(Spi, FailsWrongKind) { EXPECT_NONFATAL_FAILURE(SUCCEED(), "anything"); }

// ---- null pointer constants and text pointers in EXPECT_EQ ----

const char *const text_pointer = "abc";

TEST(Pointers, NullConstantAgainstPointer) {
    const char *none = nullptr;
    // NULL and 0 are integers or the like by type, so comparing them with a pointer needs the
    // framework to keep them null pointer constants.
    EXPECT_EQ(NULL, none);
    ASSERT_EQ(NULL, none);
    EXPECT_EQ(0, none);
    EXPECT_EQ(nullptr, none);
}
TEST(Pointers, FailsNullConstantAgainstPointer) { EXPECT_EQ(NULL, text_pointer); }
// Two text pointers print as addresses, a text pointer beside a string as
// its text.
TEST(Pointers, FailsTextPointers) { EXPECT_EQ(text_pointer, text_pointer + 1); }
// With a std::string on one side the texts are compared, abc against abd.
TEST(Pointers, FailsTextPointerAgainstString) { EXPECT_EQ(text_pointer, std::string("abd")); }
TEST(Pointers, FailsWideTextPointers) {
    const wchar_t *wide = L"abc";
    EXPECT_EQ(wide, wide + 1);
}

// ---- the rest of the API ----

TEST(Misc, Helpers) {
    // Checked while compiling: two different types would stop the build, not fail the test.
    testing::StaticAssertTypeEq<int, int>();
    EXPECT_FALSE(testing::TempDir().empty());
    EXPECT_EQ(testing::TempDir().back(), '/');
    RecordProperty("key", "value");
    RecordProperty("number", 3);
    // Each capture has to be ended by its GetCaptured call, which returns the text and gives the
    // stream back. That is why stdout is finished before stderr begins.
    testing::internal::CaptureStdout();
    printf("captured %d\n", 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "captured 5\n");
    testing::internal::CaptureStderr();
    fprintf(stderr, "to stderr");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr");
    EXPECT_FALSE(GTEST_FLAG_GET(list_tests));
    // 1 is the default, so this holds only in a run that is not asked to repeat.
    EXPECT_EQ(GTEST_FLAG_GET(repeat), 1);
}

int environment_set_ups = 0;
class CountingEnvironment : public testing::Environment {
public:
    void SetUp() override { ++environment_set_ups; }
};
// The variable exists for its initialiser, which registers the environment before main starts. The
// framework takes ownership of the object, so nothing here deletes it.
testing::Environment *const environment GTEST_ATTRIBUTE_UNUSED_ =
    testing::AddGlobalTestEnvironment(new CountingEnvironment);

// The environment is set up once, before the first test, so the count is already 1 whichever tests
// ran earlier.
TEST(Misc, EnvironmentSetUp) { EXPECT_EQ(environment_set_ups, 1); }

}  // namespace
