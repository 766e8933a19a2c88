// The GoogleTest API over test_t: a suite written for GoogleTest builds
// unchanged against test_t::gtest (or test_t::gtest_main) and each of its
// tests is a test_t test named as GoogleTest names it: Suite.Name,
// Prefix/Suite.Name/0 for value-parameterised tests, Suite/0.Name for
// typed ones. GoogleMock and the event-listener API are not provided.
#ifndef TEST_T_GTEST_GTEST_H
#define TEST_T_GTEST_GTEST_H
#pragma GCC system_header

// The standard headers that suites written for GoogleTest find through
// gtest/gtest.h without including them.
// Headers that suites written against GoogleTest use without including
// them, because its header brings them in.
#include <cassert>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <float.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <functional>
#include <iomanip>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "gtest/gtest-assertion-result.h"
#include "gtest/gtest-message.h"
#include "gtest/gtest-printers.h"
#include "gtest/gtest_prod.h"

#define GTEST_API_
#define GTEST_ATTRIBUTE_UNUSED_ __attribute__((unused))
// Put on RUN_ALL_TESTS so that dropping its result draws a warning; main has to return it for the
// exit code to show a failure.
#define GTEST_MUST_USE_RESULT_ __attribute__((warn_unused_result))
#define GTEST_DISALLOW_ASSIGN_(type) type &operator=(type const &) = delete
#define GTEST_DISALLOW_COPY_AND_ASSIGN_(type) \
    type(type const &) = delete;              \
    GTEST_DISALLOW_ASSIGN_(type)
#define GTEST_HAS_DEATH_TEST 1
// A suite built with -fno-exceptions or -fno-rtti reads these as GoogleTest's.
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS)
#define GTEST_HAS_EXCEPTIONS 1
#else
#define GTEST_HAS_EXCEPTIONS 0
#endif
#if defined(__GXX_RTTI) || defined(__cpp_rtti)
// GetTypeName reads this, since typeid does not compile under -fno-rtti.
#define GTEST_HAS_RTTI 1
#else
#define GTEST_HAS_RTTI 0
#endif
#define GTEST_HAS_STD_WSTRING 1
#define GTEST_HAS_PARAM_TEST 1
#define GTEST_HAS_TYPED_TEST 1
#define GTEST_HAS_TYPED_TEST_P 1
#define GTEST_OS_LINUX 1
#define GTEST_LANG_CXX11 1

namespace testing {

class Test;
class TestInfo;
class Environment;

// What one assertion produced.
class TestPartResult {
public:
    // kSkip counts neither as passed nor as failed: passed() accepts kSuccess alone and failed()
    // the two failure kinds.
    enum Type { kSuccess, kNonFatalFailure, kFatalFailure, kSkip };
    // A null file is stored as an empty string and file_name() turns it back into null. The
    // message must not be null, as a std::string is made from it. Both texts are copied, so a
    // result outlives the buffers it was made from.
    TestPartResult(Type type, const char *file, int line, const char *message)
        : type_(type), file_(file != nullptr ? file : ""), line_(line), message_(message) {}
    Type type() const { return type_; }
    const char *file_name() const { return file_.empty() ? nullptr : file_.c_str(); }
    int line_number() const { return line_; }
    const char *message() const { return message_.c_str(); }
    const char *summary() const { return message_.c_str(); }
    bool passed() const { return type_ == kSuccess; }
    bool skipped() const { return type_ == kSkip; }
    bool failed() const { return type_ == kNonFatalFailure || type_ == kFatalFailure; }
    bool nonfatally_failed() const { return type_ == kNonFatalFailure; }
    bool fatally_failed() const { return type_ == kFatalFailure; }

private:
    Type type_;
    std::string file_;
    int line_;
    std::string message_;
};

namespace internal {

// Counts one passed assertion for the running test.
void NotePass();
// Reports a failure (or a skip) of the running test: `message` is the
// form's own text, `user` what `<<` added; the trace of SCOPED_TRACE
// follows them.
void ReportFailure(TestPartResult::Type type, const char *file, int line,
                   const std::string &message, const std::string &user);

// `AssertHelper(...) = Message() << ...`: the `=` reports. Both halves are
// out of line, so that each form's failing branch is a few calls.
class AssertHelper {
public:
    // Takes the form's own text; what the test streams arrives later through operator=.
    AssertHelper(TestPartResult::Type type, const char *file, int line, const char *message);
    ~AssertHelper();
    // The << operator binds tighter than =, so in AssertHelper(...) = Message() << "x" the message
    // is complete before this runs. The void result also lets the fatal forms return the whole
    // expression, which restricts them to functions returning void.
    void operator=(const Message &message) const;
    AssertHelper(const AssertHelper &) = delete;
    AssertHelper &operator=(const AssertHelper &) = delete;

private:
    // Incomplete here, so its layout can change without touching this class or the tests' code.
    struct Data;
    Data *data_;
};

// The failure texts of the comparison forms.
AssertionResult EqFailure(const char *lhs_expression, const char *rhs_expression,
                          const std::string &lhs_value, const std::string &rhs_value,
                          bool ignoring_case);
AssertionResult OpFailure(const char *expr1, const char *expr2, const char *op,
                          const std::string &value1, const std::string &value2);
// The text of a failed EXPECT_TRUE or EXPECT_FALSE, in a buffer of the
// calling thread that the form's AssertHelper copies at once.
const char *BooleanFailureText(const char *expression, const char *actual, const char *expected,
                               const char *explanation);

// The failing halves of the comparisons stay out of the tests' own code.
template <class T1, class T2>
__attribute__((noinline, cold)) AssertionResult EqFailureOf(const char *lhs_expression,
                                                            const char *rhs_expression,
                                                            const T1 &lhs, const T2 &rhs) {
    // Each value is formatted with the other as the hint: a const char * compared with a
    // std::string prints as quoted text, compared with another pointer as an address. The final
    // false states that case was not ignored.
    return EqFailure(lhs_expression, rhs_expression, FormatForComparisonFailureMessage(lhs, rhs),
                     FormatForComparisonFailureMessage(rhs, lhs), false);
}
template <class T1, class T2>
__attribute__((noinline, cold)) AssertionResult OpFailureOf(const char *expr1, const char *expr2,
                                                            const char *op, const T1 &val1,
                                                            const T2 &val2) {
    return OpFailure(expr1, expr2, op, FormatForComparisonFailureMessage(val1, val2),
                     FormatForComparisonFailureMessage(val2, val1));
}

template <class T1, class T2>
AssertionResult CmpHelperEQ(const char *lhs_expression, const char *rhs_expression,
                            const T1 &lhs, const T2 &rhs) {
    // Formatting is left to the failing path, so a passing comparison costs just the ==. The
    // operands meet with their own types and the usual conversions apply: with a 32-bit int, -1
    // equals 4294967295u.
    if (lhs == rhs) return AssertionSuccess();
    return EqFailureOf(lhs_expression, rhs_expression, lhs, rhs);
}

// EXPECT_EQ's comparison: a null pointer constant (NULL, 0) against a
// pointer compares as a null pointer of the pointer's type.
class EqHelper {
public:
    // Withdrawn when an integer meets a pointer. For EXPECT_EQ(NULL, p) that leaves the nullptr_t
    // overload, which a literal null converts to; an int variable against a pointer fits neither
    // and fails to compile.
    template <class T1, class T2,
              typename std::enable_if<!std::is_integral<T1>::value || !std::is_pointer<T2>::value,
                                      int>::type = 0>
    static AssertionResult Compare(const char *lhs_expression, const char *rhs_expression,
                                   const T1 &lhs, const T2 &rhs) {
        return CmpHelperEQ(lhs_expression, rhs_expression, lhs, rhs);
    }
    // T is deduced from the pointer on the right, and the cast gives both operands the type T *,
    // so they compare and print alike.
    template <class T>
    static AssertionResult Compare(const char *lhs_expression, const char *rhs_expression,
                                   std::nullptr_t, T *rhs) {
        return CmpHelperEQ(lhs_expression, rhs_expression, static_cast<T *>(nullptr), rhs);
    }
};

// Writes one helper for each operator, so a type needs just the operator its assertion uses:
// EXPECT_LT asks for < and nothing else. #op becomes the operator's text in the failure, and both
// values are formatted only when the comparison is false.
#define TEST_T_GTEST_CMP_HELPER_(name, op)                                                  \
    template <class T1, class T2>                                                          \
    AssertionResult CmpHelper##name(const char *expr1, const char *expr2, const T1 &val1, \
                                    const T2 &val2) {                                      \
        if (val1 op val2) return AssertionSuccess();                                       \
        return OpFailureOf(expr1, expr2, #op, val1, val2);                                 \
    }
TEST_T_GTEST_CMP_HELPER_(NE, !=)
TEST_T_GTEST_CMP_HELPER_(LE, <=)
TEST_T_GTEST_CMP_HELPER_(LT, <)
TEST_T_GTEST_CMP_HELPER_(GE, >=)
TEST_T_GTEST_CMP_HELPER_(GT, >)
#undef TEST_T_GTEST_CMP_HELPER_

AssertionResult CmpHelperSTREQ(const char *s1_expression, const char *s2_expression,
                               const char *s1, const char *s2);
AssertionResult CmpHelperSTRCASEEQ(const char *s1_expression, const char *s2_expression,
                                   const char *s1, const char *s2);
AssertionResult CmpHelperSTRNE(const char *s1_expression, const char *s2_expression,
                               const char *s1, const char *s2);
AssertionResult CmpHelperSTRCASENE(const char *s1_expression, const char *s2_expression,
                                   const char *s1, const char *s2);
// The macros pass the function's bare name, so overload resolution on the arguments picks the
// narrow or the wide version. The wide overloads cover STREQ and STRNE, not the case-insensitive
// pair.
AssertionResult CmpHelperSTREQ(const char *s1_expression, const char *s2_expression,
                               const wchar_t *s1, const wchar_t *s2);
AssertionResult CmpHelperSTRNE(const char *s1_expression, const char *s2_expression,
                               const wchar_t *s1, const wchar_t *s2);

// Floating values within 4 units in the last place; NaN equals nothing.
AssertionResult CmpHelperFloatingPointEQ(const char *lhs_expression, const char *rhs_expression,
                                         float lhs, float rhs);
AssertionResult CmpHelperFloatingPointEQ(const char *lhs_expression, const char *rhs_expression,
                                         double lhs, double rhs);
// Exists so that the macros can name the type: CmpHelperFloatingPointEQ<float> converts both
// arguments to float before they are compared.
template <class RawType>
AssertionResult CmpHelperFloatingPointEQ(const char *lhs_expression, const char *rhs_expression,
                                         RawType lhs, RawType rhs);
AssertionResult DoubleNearPredFormat(const char *expr1, const char *expr2,
                                     const char *abs_error_expr, double val1, double val2,
                                     double abs_error);

// The text of a value streamed as `<<` would stream it.
template <class T>
std::string StreamableToString(const T &value) {
    return (Message() << value).GetString();
}

// What a statement threw, from inside its handler, for the "Actual:" line
// of the exception forms: " <type> with description \"<what>\"." for a
// std::exception, else `otherwise`.
std::string DescribeCurrentException(const char *otherwise);

// SCOPED_TRACE's entry on the calling thread's trace.
class ScopedTraceEntry {
public:
    ScopedTraceEntry(const char *file, int line, const std::string &message);
    ScopedTraceEntry(const char *file, int line, const Message &message)
        : ScopedTraceEntry(file, line, message.GetString()) {}
    ~ScopedTraceEntry();
    // With copying off, one constructor call is matched by one destructor call, which keeps the
    // trace's entries paired with their scopes.
    ScopedTraceEntry(const ScopedTraceEntry &) = delete;
    ScopedTraceEntry &operator=(const ScopedTraceEntry &) = delete;
};

// The fatal failures of the calling thread's test so far.
uint64_t FatalFailureCount();

// A test's class and its factory.
class TestFactoryBase {
public:
    virtual ~TestFactoryBase() = default;
    virtual Test *CreateTest() = 0;
};
template <class TestClass>
class TestFactoryImpl : public TestFactoryBase {
public:
    // The fixture's constructor runs here, so each call yields a fresh object with no member state
    // from an earlier test; the class needs a default constructor.
    Test *CreateTest() override { return new TestClass; }
};

using SetUpTestSuiteFunc = void (*)();
using TearDownTestSuiteFunc = void (*)();
using TypeId = const void *;
template <class T>
struct TypeIdHelper {
    // Its address is what counts, not its value. The instantiation for a T is one object across
    // the program's source files, so GetTypeId<T>() gives equal pointers wherever it is called and
    // different ones for different types.
    static bool dummy_;
};
template <class T>
bool TypeIdHelper<T>::dummy_ = false;
template <class T>
TypeId GetTypeId() {
    return &TypeIdHelper<T>::dummy_;
}

// The suite's own SetUpTestSuite (or the older SetUpTestCase), or null
// when the fixture has neither.
template <class Fixture>
SetUpTestSuiteFunc SuiteSetUp();
template <class Fixture>
TearDownTestSuiteFunc SuiteTearDown();

// Appends a test to the list that RUN_ALL_TESTS hands to test_t; the
// factory is owned by the list.
TestInfo *MakeAndRegisterTestInfo(const char *test_suite_name, const char *name,
                                  const char *type_param, const char *value_param,
                                  const char *file, int line, TypeId fixture_class_id,
                                  SetUpTestSuiteFunc set_up_tc, TearDownTestSuiteFunc tear_down_tc,
                                  TestFactoryBase *factory);
// Same, with the names as strings (parameterised and typed tests).
TestInfo *RegisterTestNamed(const std::string &test_suite_name, const std::string &name,
                            const std::string &type_param, const std::string &value_param,
                            const char *file, int line, TypeId fixture_class_id,
                            SetUpTestSuiteFunc set_up_tc, TearDownTestSuiteFunc tear_down_tc,
                            TestFactoryBase *factory);

// The readable name of a type, for typed tests.
std::string DemangledName(const char *mangled);
// Without RTTI there is no type's name to give, as in GoogleTest.
template <class T>
std::string GetTypeName() {
#if GTEST_HAS_RTTI
    // name() gives the ABI's mangled form with GCC and Clang, such as i for int, so it passes
    // through DemangledName.
    return DemangledName(typeid(T).name());
#else
    return "<type>";
#endif
}

// Declared ahead so that Test and TestInfo can name it as a friend and it can reach their private
// members.
class TestRunner;
}  // namespace internal

// A test fixture: a fresh object for each test, SetUp before the body,
// TearDown after it; the suite's static SetUpTestSuite before its first
// test in the process and TearDownTestSuite after its last.
class Test {
public:
    virtual ~Test() = default;
    // This and the three below do nothing when called; their addresses are the baseline against
    // which SuiteHooks detects a fixture's own version.
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    static void SetUpTestCase() {}
    static void TearDownTestCase() {}
    static bool HasFatalFailure();
    static bool HasNonfatalFailure();
    static bool HasFailure() { return HasFatalFailure() || HasNonfatalFailure(); }
    static bool IsSkipped();
    static void RecordProperty(const std::string &key, const std::string &value);
    // Restricted to arithmetic types, so a text value goes to the string overload. The converted
    // value is a std::string, which picks that overload as well, and the call does not recurse.
    template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
    static void RecordProperty(const std::string &key, const T &value) {
        RecordProperty(key, internal::StreamableToString(value));
    }

protected:
    Test() = default;
    virtual void SetUp() {}
    virtual void TearDown() {}

private:
    friend class internal::TestRunner;
    // Private, yet overridable by the classes the TEST macros define; TestRunner can call it as a
    // friend. Being pure, it keeps a bare fixture from being instantiated.
    virtual void TestBody() = 0;
    // A fixture that spells it Setup means SetUp: this stops it compiling.
    struct Setup_should_be_spelled_SetUp {};
    // A derived void Setup() would override this with another return type, which the language
    // rejects.
    virtual Setup_should_be_spelled_SetUp *Setup() { return nullptr; }
    Test(const Test &) = delete;
    Test &operator=(const Test &) = delete;
};

namespace internal {
// Derives from the fixture to reach its protected static members.
template <class Fixture>
struct SuiteHooks : Fixture {
    // A static function that the fixture does not redeclare has the same address as the one in
    // Test, so a difference means the fixture, or a base of it, brought its own. A fixture with
    // just SetUpTestCase fails the first comparison and passes the second; with both,
    // SetUpTestSuite wins.
    static SetUpTestSuiteFunc set_up() {
        if (&Fixture::SetUpTestSuite != &Test::SetUpTestSuite) return &Fixture::SetUpTestSuite;
        if (&Fixture::SetUpTestCase != &Test::SetUpTestCase) return &Fixture::SetUpTestCase;
        return nullptr;
    }
    // Decided apart from set_up, so a fixture may have either hook without the other.
    static TearDownTestSuiteFunc tear_down() {
        if (&Fixture::TearDownTestSuite != &Test::TearDownTestSuite) return &Fixture::TearDownTestSuite;
        if (&Fixture::TearDownTestCase != &Test::TearDownTestCase) return &Fixture::TearDownTestCase;
        return nullptr;
    }
};
template <class Fixture>
SetUpTestSuiteFunc SuiteSetUp() {
    return SuiteHooks<Fixture>::set_up();
}
template <class Fixture>
TearDownTestSuiteFunc SuiteTearDown() {
    return SuiteHooks<Fixture>::tear_down();
}
}  // namespace internal

// What a test is: its names and where it was declared.
class TestInfo {
public:
    const char *test_suite_name() const { return suite_.c_str(); }
    const char *test_case_name() const { return suite_.c_str(); }
    const char *name() const { return name_.c_str(); }
    // An empty string stands for a test without a type parameter and is reported as null;
    // value_param() does the same for its own.
    const char *type_param() const { return type_param_.empty() ? nullptr : type_param_.c_str(); }
    const char *value_param() const {
        return value_param_.empty() ? nullptr : value_param_.c_str();
    }
    const char *file() const { return file_; }
    int line() const { return line_; }
    bool should_run() const { return true; }
    bool is_reportable() const { return true; }

private:
    // With a private constructor, an info can be made from its parts by TestRunner alone.
    friend class internal::TestRunner;
    TestInfo(std::string suite, std::string name, std::string type_param, std::string value_param,
             const char *file, int line)
        : suite_(std::move(suite)), name_(std::move(name)), type_param_(std::move(type_param)),
          value_param_(std::move(value_param)), file_(file), line_(line) {}
    std::string suite_, name_, type_param_, value_param_;
    // Kept as a pointer, not copied: the text must outlive the info, as the __FILE__ literals of
    // the macros do.
    const char *file_;
    int line_;
};

// A set-up and tear-down around the whole run.
class Environment {
public:
    virtual ~Environment() = default;
    virtual void SetUp() {}
    virtual void TearDown() {}

private:
    struct Setup_should_be_spelled_SetUp {};
    virtual Setup_should_be_spelled_SetUp *Setup() { return nullptr; }
};
Environment *AddGlobalTestEnvironment(Environment *env);

class UnitTest {
public:
    static UnitTest *GetInstance();
    // The test that the calling thread runs, or null.
    const TestInfo *current_test_info() const;
    int total_test_count() const;
    int test_to_run_count() const;
    int successful_test_count() const;
    int failed_test_count() const;
    int skipped_test_count() const;
    int disabled_test_count() const;
    int random_seed() const;
    bool Passed() const;
    bool Failed() const { return !Passed(); }
    const char *original_working_dir() const;

private:
    UnitTest() = default;
};

void InitGoogleTest(int *argc, char **argv);
void InitGoogleTest(int *argc, wchar_t **argv);
void InitGoogleTest();

// GoogleTest's flags, read by InitGoogleTest and by RUN_ALL_TESTS.
#define TEST_T_GTEST_FOR_EACH_FLAG(X)                      \
    X(bool, also_run_disabled_tests, false)                \
    X(bool, break_on_failure, false)                       \
    X(bool, brief, false)                                  \
    X(bool, catch_exceptions, true)                        \
    X(std::string, color, "auto")                          \
    X(std::string, death_test_style, "fast")               \
    X(bool, death_test_use_fork, false)                    \
    X(bool, fail_fast, false)                              \
    X(std::string, filter, "*")                            \
    X(bool, install_failure_signal_handler, false)         \
    X(std::string, internal_run_death_test, "")            \
    X(bool, list_tests, false)                             \
    X(std::string, output, "")                             \
    X(bool, print_time, true)                              \
    X(bool, print_utf8, true)                              \
    X(int32_t, random_seed, 0)                             \
    X(bool, recreate_environments_when_repeating, false)   \
    X(int32_t, repeat, 1)                                  \
    X(bool, show_internal_stack_frames, false)             \
    X(bool, shuffle, false)                                \
    X(int32_t, stack_trace_depth, 100)                     \
    X(std::string, stream_result_to, "")                   \
    X(bool, throw_on_failure, false)
// One use of the flag list: each entry becomes a declaration such as extern bool
// FLAGS_gtest_brief; and the initial value is ignored here. Another macro passed to the list can
// use the same entries, so type, name and initial value stay in one place.
#define TEST_T_GTEST_DECLARE_FLAG_(type, name, initial) extern type FLAGS_gtest_##name;
TEST_T_GTEST_FOR_EACH_FLAG(TEST_T_GTEST_DECLARE_FLAG_)
#undef TEST_T_GTEST_DECLARE_FLAG_

// Floating comparisons for EXPECT_PRED_FORMAT2.
AssertionResult FloatLE(const char *expr1, const char *expr2, float val1, float val2);
AssertionResult DoubleLE(const char *expr1, const char *expr2, double val1, double val2);

// Compiles only when T1 and T2 are the same type.
template <class T1, class T2>
constexpr bool StaticAssertTypeEq() noexcept {
    // is_same is exact: int and const int differ. The check fires when the function is
    // instantiated, so a call in a template body is judged for that template's arguments.
    static_assert(std::is_same<T1, T2>::value, "T1 and T2 are not the same type");
    return true;
}

// The folder for temporary files, ending with '/'.
std::string TempDir();

namespace internal {
void CaptureStdout();
void CaptureStderr();
std::string GetCapturedStdout();
std::string GetCapturedStderr();

int RunAllTests();
}  // namespace internal

// The predicate forms: pred(v1, ...) must be true.
namespace internal {
// Adds one line, such as n evaluates to 5, for an argument written n. The index is taken by
// reference and stepped here, so successive calls keep texts and values in step.
template <class Value>
void AppendPredArg(std::string &text, const char *const *expressions, size_t &index,
                   const Value &value) {
    text += "\n";
    text += expressions[index];
    text += " evaluates to ";
    text += PrintToString(value);
    ++index;
}
// For EXPECT_PRED2(Less, a, b) with a 3 and b 1 the text is Less(a, b) evaluates to false, where,
// followed by the lines a evaluates to 3 and b evaluates to 1. texts must hold one entry for each
// value, because AppendPredArg reads it by index without a bound.
template <class Pred, class... Values>
AssertionResult PredHelper(const char *pred_text, std::initializer_list<const char *> texts,
                           Pred &&pred, const Values &...values) {
    // pred runs once, and its arguments are not evaluated again: the text is built from the same
    // references.
    if (pred(values...)) return AssertionSuccess();
    std::string text = std::string(pred_text) + "(";
    const char *const *expression = texts.begin();
    size_t index = 0;
    for (const char *e : texts) {
        if (index++ != 0) text += ", ";
        text += e;
    }
    text += ") evaluates to false, where";
    // The first loop left the index at the number of texts; the second pass starts over with the
    // first expression.
    index = 0;
    (AppendPredArg(text, expression, index, values), ...);
    return AssertionFailure() << text;
}
}  // namespace internal

}  // namespace testing

// ---- the report of a failure ----
#define GTEST_AMBIGUOUS_ELSE_BLOCKER_ \
    switch (0)                        \
    case 0:                           \
    default:
// Ends in an open Message(), so that text the test adds with << after the assertion joins the
// message before the assignment reports it.
#define GTEST_MESSAGE_AT_(file, line, message, result_type) \
    ::testing::internal::AssertHelper(result_type, file, line, message) = ::testing::Message()
#define GTEST_MESSAGE_(message, result_type) GTEST_MESSAGE_AT_(__FILE__, __LINE__, message, result_type)
// The return leaves the function the assertion stands in, and just that one: a fatal failure in a
// helper does not stop its caller. It also limits the form to functions returning void, and rules
// out constructors and destructors.
#define GTEST_FATAL_FAILURE_(message) \
    return GTEST_MESSAGE_(message, ::testing::TestPartResult::kFatalFailure)
#define GTEST_NONFATAL_FAILURE_(message) \
    GTEST_MESSAGE_(message, ::testing::TestPartResult::kNonFatalFailure)
#define GTEST_SUCCESS_(message) GTEST_MESSAGE_(message, ::testing::TestPartResult::kSuccess)
// Returns like a fatal failure, so the rest of the function is skipped, but the result is passed
// on as kSkip.
#define GTEST_SKIP_(message) return GTEST_MESSAGE_(message, ::testing::TestPartResult::kSkip)

// The result is declared in the if condition, which keeps it alive in the else branch where its
// message is read. The blocker's switch makes the whole a single statement with its own if and
// else, so an else the test writes after the assertion binds to the test's if. The expansion stops
// without a semicolon, leaving room for <<.
#define GTEST_ASSERT_(expression, on_failure)                          \
    GTEST_AMBIGUOUS_ELSE_BLOCKER_                                      \
    if (const ::testing::AssertionResult gtest_ar = (expression))      \
        ::testing::internal::NotePass();                               \
    else                                                               \
        on_failure(gtest_ar.failure_message())

// The explicit AssertionResult(...) accepts a plain condition as well as a function's
// AssertionResult, whose message then reaches BooleanFailureText as the explanation. actual and
// expected are stringised, so the callers pass the bare words true and false.
#define GTEST_TEST_BOOLEAN_(expression, text, actual, expected, fail)                   \
    GTEST_AMBIGUOUS_ELSE_BLOCKER_                                                       \
    if (const ::testing::AssertionResult gtest_ar_ = ::testing::AssertionResult(expression)) \
        ::testing::internal::NotePass();                                                \
    else                                                                                \
        fail(::testing::internal::BooleanFailureText(text, #actual, #expected,          \
                                                     gtest_ar_.failure_message()))

#define FAIL() GTEST_FAIL()
#define GTEST_FAIL() GTEST_FATAL_FAILURE_("Failed")
// Takes the place from the caller, so a helper can report the line that used it.
#define GTEST_FAIL_AT(file, line) \
    return GTEST_MESSAGE_AT_(file, line, "Failed", ::testing::TestPartResult::kFatalFailure)
// Has no return, so the test goes on; FAIL() leaves the function.
#define ADD_FAILURE() GTEST_NONFATAL_FAILURE_("Failed")
#define ADD_FAILURE_AT(file, line) \
    GTEST_MESSAGE_AT_(file, line, "Failed", ::testing::TestPartResult::kNonFatalFailure)
#define SUCCEED() GTEST_SUCCEED()
#define GTEST_SUCCEED() GTEST_SUCCESS_("Succeeded")
#define GTEST_SKIP() GTEST_SKIP_("")

#define EXPECT_TRUE(condition) GTEST_TEST_BOOLEAN_(condition, #condition, false, true, GTEST_NONFATAL_FAILURE_)
// The condition is negated so that success again means a pass, while #condition keeps the text as
// the test wrote it. When the form fails, the condition was true, hence the fixed words actual
// true and expected false.
#define EXPECT_FALSE(condition) GTEST_TEST_BOOLEAN_(!(condition), #condition, true, false, GTEST_NONFATAL_FAILURE_)
// The same check as EXPECT_TRUE with the fatal reporter, so code below it can rely on the
// condition, for example a pointer being non-null.
#define ASSERT_TRUE(condition) GTEST_TEST_BOOLEAN_(condition, #condition, false, true, GTEST_FATAL_FAILURE_)
#define ASSERT_FALSE(condition) GTEST_TEST_BOOLEAN_(!(condition), #condition, true, false, GTEST_FATAL_FAILURE_)
#define GTEST_EXPECT_TRUE(condition) EXPECT_TRUE(condition)
#define GTEST_EXPECT_FALSE(condition) EXPECT_FALSE(condition)
#define GTEST_ASSERT_TRUE(condition) ASSERT_TRUE(condition)
#define GTEST_ASSERT_FALSE(condition) ASSERT_FALSE(condition)

// The predicate forms: pred_format(texts..., values...) with each value's
// text made here, and pred(values...) whose failure names each value; the
// forms of each arity, EXPECT_PRED_FORMAT<N>, ASSERT_PRED<N> and the rest,
// are generated into gtest_pred_impl.h.
#define TEST_T_GTEST_PRED_(fail, pred, texts, ...) \
    GTEST_ASSERT_(::testing::internal::PredHelper(#pred, texts, pred, __VA_ARGS__), fail)
#include "gtest/gtest_pred_impl.h"

// Equality alone goes through EqHelper, for a null constant on the left; the other comparisons
// name their helper templates directly.
#define EXPECT_EQ(val1, val2) EXPECT_PRED_FORMAT2(::testing::internal::EqHelper::Compare, val1, val2)
#define EXPECT_NE(val1, val2) EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperNE, val1, val2)
#define EXPECT_LE(val1, val2) EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperLE, val1, val2)
#define EXPECT_LT(val1, val2) EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperLT, val1, val2)
#define EXPECT_GE(val1, val2) EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperGE, val1, val2)
#define EXPECT_GT(val1, val2) EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperGT, val1, val2)
// Same helpers as the EXPECT forms, with a reporter that returns. The ASSERT_ names below forward
// to these.
#define GTEST_ASSERT_EQ(val1, val2) ASSERT_PRED_FORMAT2(::testing::internal::EqHelper::Compare, val1, val2)
#define GTEST_ASSERT_NE(val1, val2) ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperNE, val1, val2)
#define GTEST_ASSERT_LE(val1, val2) ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperLE, val1, val2)
#define GTEST_ASSERT_LT(val1, val2) ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperLT, val1, val2)
#define GTEST_ASSERT_GE(val1, val2) ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperGE, val1, val2)
#define GTEST_ASSERT_GT(val1, val2) ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperGT, val1, val2)
#define ASSERT_EQ(val1, val2) GTEST_ASSERT_EQ(val1, val2)
#define ASSERT_NE(val1, val2) GTEST_ASSERT_NE(val1, val2)
#define ASSERT_LE(val1, val2) GTEST_ASSERT_LE(val1, val2)
#define ASSERT_LT(val1, val2) GTEST_ASSERT_LT(val1, val2)
#define ASSERT_GE(val1, val2) GTEST_ASSERT_GE(val1, val2)
#define ASSERT_GT(val1, val2) GTEST_ASSERT_GT(val1, val2)

// Compares the characters; EXPECT_EQ on two char pointers would compare their addresses.
#define EXPECT_STREQ(s1, s2) EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperSTREQ, s1, s2)
#define EXPECT_STRNE(s1, s2) EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperSTRNE, s1, s2)
#define EXPECT_STRCASEEQ(s1, s2) EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperSTRCASEEQ, s1, s2)
#define EXPECT_STRCASENE(s1, s2) EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperSTRCASENE, s1, s2)
#define ASSERT_STREQ(s1, s2) ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperSTREQ, s1, s2)
#define ASSERT_STRNE(s1, s2) ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperSTRNE, s1, s2)
#define ASSERT_STRCASEEQ(s1, s2) ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperSTRCASEEQ, s1, s2)
#define ASSERT_STRCASENE(s1, s2) ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperSTRCASENE, s1, s2)

// The explicit <float> rounds both values to float first: EXPECT_FLOAT_EQ(0.1f, 0.1) compares two
// equal floats, although 0.1f == 0.1 is false because the float is widened to double.
#define EXPECT_FLOAT_EQ(val1, val2) \
    EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperFloatingPointEQ<float>, val1, val2)
#define EXPECT_DOUBLE_EQ(val1, val2) \
    EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperFloatingPointEQ<double>, val1, val2)
#define ASSERT_FLOAT_EQ(val1, val2) \
    ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperFloatingPointEQ<float>, val1, val2)
#define ASSERT_DOUBLE_EQ(val1, val2) \
    ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperFloatingPointEQ<double>, val1, val2)
// The tolerance is the third value, so its expression text is passed along too. All three are
// converted to double.
#define EXPECT_NEAR(val1, val2, abs_error) \
    EXPECT_PRED_FORMAT3(::testing::internal::DoubleNearPredFormat, val1, val2, abs_error)
#define ASSERT_NEAR(val1, val2, abs_error) \
    ASSERT_PRED_FORMAT3(::testing::internal::DoubleNearPredFormat, val1, val2, abs_error)

namespace testing {
namespace internal {
template <class RawType>
AssertionResult CmpHelperFloatingPointEQ(const char *lhs_expression, const char *rhs_expression,
                                         RawType lhs, RawType rhs) {
    return CmpHelperFloatingPointEQ(lhs_expression, rhs_expression, lhs, rhs);
}
// Declares that float and double have their own definitions. This must come before the first use
// of either form in a test, or the general body would be instantiated in its place.
template <>
AssertionResult CmpHelperFloatingPointEQ<float>(const char *, const char *, float, float);
template <>
AssertionResult CmpHelperFloatingPointEQ<double>(const char *, const char *, double, double);
}  // namespace internal
}  // namespace testing

// ---- exceptions ----
#define TEST_T_GTEST_THROW_(statement, expected_exception, fail)                               \
    GTEST_AMBIGUOUS_ELSE_BLOCKER_                                                               \
    if (std::string gtest_msg; true) {                                                          \
        bool gtest_caught_expected = false;                                                     \
        try {                                                                                   \
            if (true) { statement; }                                                            \
        } catch (expected_exception const &) {                                                  \
            gtest_caught_expected = true;                                                       \
        } catch (...) {                                                                         \
            gtest_msg = "Expected: " #statement " throws an exception of type " #expected_exception \
                        ".\n  Actual: it throws" + ::testing::internal::DescribeCurrentException(" a different type."); \
            goto TEST_T_GTEST_CONCAT_(gtest_label_testthrow_, __LINE__);                        \
        }                                                                                       \
        if (!gtest_caught_expected) {                                                           \
            gtest_msg = "Expected: " #statement " throws an exception of type " #expected_exception \
                        ".\n  Actual: it throws nothing.";                                      \
            goto TEST_T_GTEST_CONCAT_(gtest_label_testthrow_, __LINE__);                        \
        }                                                                                       \
        ::testing::internal::NotePass();                                                        \
    } else                                                                                      \
        TEST_T_GTEST_CONCAT_(gtest_label_testthrow_, __LINE__) : fail(gtest_msg.c_str())

// The condition is always true, so the else branch is entered by goto alone. That puts the failure
// last in the expansion, where the test can still stream onto it and where a fatal form can
// return. gtest_msg is declared in the if's initialiser and stays in scope there. The text is
// built inside the handler, since DescribeCurrentException needs the exception to be current, and
// the jump out of the handler comes after.
#define TEST_T_GTEST_NO_THROW_(statement, fail)                                                 \
    GTEST_AMBIGUOUS_ELSE_BLOCKER_                                                               \
    if (std::string gtest_msg; true) {                                                          \
        try {                                                                                   \
            if (true) { statement; }                                                            \
        } catch (...) {                                                                         \
            gtest_msg = "Expected: " #statement " doesn't throw an exception.\n  Actual: it throws" + \
                        ::testing::internal::DescribeCurrentException(".");                     \
            goto TEST_T_GTEST_CONCAT_(gtest_label_testnothrow_, __LINE__);                      \
        }                                                                                       \
        ::testing::internal::NotePass();                                                        \
    } else                                                                                      \
        TEST_T_GTEST_CONCAT_(gtest_label_testnothrow_, __LINE__) : fail(gtest_msg.c_str())

// Needs a flag instead of a message, as the failure text is fixed. The flag is read after the
// handler has ended; nothing caught leaves it false and jumps to the label, else one pass is
// noted.
#define TEST_T_GTEST_ANY_THROW_(statement, fail)                                                \
    GTEST_AMBIGUOUS_ELSE_BLOCKER_                                                               \
    if (bool gtest_caught_any = false; true) {                                                  \
        try {                                                                                   \
            if (true) { statement; }                                                            \
        } catch (...) {                                                                         \
            gtest_caught_any = true;                                                            \
        }                                                                                       \
        if (!gtest_caught_any) goto TEST_T_GTEST_CONCAT_(gtest_label_testanythrow_, __LINE__);  \
        ::testing::internal::NotePass();                                                        \
    } else                                                                                      \
        TEST_T_GTEST_CONCAT_(gtest_label_testanythrow_, __LINE__)                               \
            : fail("Expected: " #statement " throws an exception.\n  Actual: it doesn't.")

#define TEST_T_GTEST_CONCAT_(a, b) TEST_T_GTEST_CONCAT_N_(a, b)
#define TEST_T_GTEST_CONCAT_N_(a, b) a##b

// A comma outside parentheses splits the macro's arguments, so a statement such as f<int, char>()
// needs parentheses around it.
#define EXPECT_THROW(statement, expected_exception) \
    TEST_T_GTEST_THROW_(statement, expected_exception, GTEST_NONFATAL_FAILURE_)
#define EXPECT_NO_THROW(statement) TEST_T_GTEST_NO_THROW_(statement, GTEST_NONFATAL_FAILURE_)
#define EXPECT_ANY_THROW(statement) TEST_T_GTEST_ANY_THROW_(statement, GTEST_NONFATAL_FAILURE_)
#define ASSERT_THROW(statement, expected_exception) \
    TEST_T_GTEST_THROW_(statement, expected_exception, GTEST_FATAL_FAILURE_)
#define ASSERT_NO_THROW(statement) TEST_T_GTEST_NO_THROW_(statement, GTEST_FATAL_FAILURE_)
#define ASSERT_ANY_THROW(statement) TEST_T_GTEST_ANY_THROW_(statement, GTEST_FATAL_FAILURE_)

// ---- fatal failures of a statement ----
#define TEST_T_GTEST_NO_FATAL_FAILURE_(statement, fail)                                        \
    GTEST_AMBIGUOUS_ELSE_BLOCKER_                                                              \
    if (const uint64_t gtest_fatal_before = ::testing::internal::FatalFailureCount(); true) {  \
        if (true) { statement; }                                                               \
        if (::testing::internal::FatalFailureCount() != gtest_fatal_before)                    \
            goto TEST_T_GTEST_CONCAT_(gtest_label_testnofatal_, __LINE__);                     \
        ::testing::internal::NotePass();                                                       \
    } else                                                                                     \
        TEST_T_GTEST_CONCAT_(gtest_label_testnofatal_, __LINE__)                               \
            : fail("Expected: " #statement " doesn't generate new fatal failures in the current thread.\n" \
                   "  Actual: it does.")
// Fatal assertions return only from their own function, so this is how a caller learns of one in a
// helper. The thread's count is read before and after: 2 and then 3 means failure, 2 and 2 a pass.
// Nonfatal failures leave the count as it was.
#define EXPECT_NO_FATAL_FAILURE(statement) TEST_T_GTEST_NO_FATAL_FAILURE_(statement, GTEST_NONFATAL_FAILURE_)
// Leaves the calling function as well, passing a helper's fatal failure one level up.
#define ASSERT_NO_FATAL_FAILURE(statement) TEST_T_GTEST_NO_FATAL_FAILURE_(statement, GTEST_FATAL_FAILURE_)

// ---- trace ----
#define SCOPED_TRACE(message)                                                                  \
    const ::testing::internal::ScopedTraceEntry TEST_T_GTEST_CONCAT_(gtest_trace_, __LINE__)( \
        __FILE__, __LINE__, ::testing::Message() << (message))

namespace testing {
// The class form of SCOPED_TRACE for a file and line chosen by the caller. The entry lives as long
// as the object, so it has to be a named local: a temporary would be gone at the end of its
// statement.
class ScopedTrace {
public:
    template <class T>
    ScopedTrace(const char *file, int line, const T &message)
        : entry_(file, line, (Message() << message).GetString()) {}

private:
    internal::ScopedTraceEntry entry_;
};
}  // namespace testing

// ---- flags ----
#define GTEST_FLAG(name) ::testing::FLAGS_gtest_##name
#define GTEST_FLAG_GET(name) ::testing::FLAGS_gtest_##name
// GTEST_FLAG_SET(repeat, 3) assigns ::testing::FLAGS_gtest_repeat. The cast to void keeps the
// assignment from being used as a value. For RUN_ALL_TESTS to see a flag, it has to be set before
// that call.
#define GTEST_FLAG_SET(name, value) (void)(::testing::FLAGS_gtest_##name = value)
#define GTEST_FLAG_PREFIX_ "gtest_"

// ---- declaration of tests ----
#define GTEST_TEST_CLASS_NAME_(test_suite_name, test_name) test_suite_name##_##test_name##_Test

// TEST(Math, Adds) defines the class Math_Adds_Test. Its static test_info_ is set during static
// initialisation, which is what registers the test. The macro ends in the header of TestBody, so
// the braces after it are the body. Suite hooks and id come from the parent class, so the tests of
// a suite share them. Names are joined with underscores, so suite A_B with test C and suite A with
// test B_C both give A_B_C_Test and clash in one namespace.
#define GTEST_TEST_(test_suite_name, test_name, parent_class, parent_id)                       \
    static_assert(sizeof(#test_suite_name) > 1, "test_suite_name must not be empty");          \
    static_assert(sizeof(#test_name) > 1, "test_name must not be empty");                      \
    class GTEST_TEST_CLASS_NAME_(test_suite_name, test_name) : public parent_class {           \
    public:                                                                                    \
        GTEST_TEST_CLASS_NAME_(test_suite_name, test_name)() = default;                        \
        GTEST_TEST_CLASS_NAME_(test_suite_name, test_name)                                     \
        (const GTEST_TEST_CLASS_NAME_(test_suite_name, test_name) &) = delete;                 \
        GTEST_TEST_CLASS_NAME_(test_suite_name, test_name) &operator=(                         \
            const GTEST_TEST_CLASS_NAME_(test_suite_name, test_name) &) = delete;              \
                                                                                               \
    private:                                                                                   \
        void TestBody() override;                                                              \
        static ::testing::TestInfo *const test_info_ GTEST_ATTRIBUTE_UNUSED_;                  \
    };                                                                                         \
    ::testing::TestInfo *const GTEST_TEST_CLASS_NAME_(test_suite_name, test_name)::test_info_ = \
        ::testing::internal::MakeAndRegisterTestInfo(                                          \
            #test_suite_name, #test_name, nullptr, nullptr, __FILE__, __LINE__, (parent_id),   \
            ::testing::internal::SuiteSetUp<parent_class>(),                                   \
            ::testing::internal::SuiteTearDown<parent_class>(),                                \
            new ::testing::internal::TestFactoryImpl<GTEST_TEST_CLASS_NAME_(test_suite_name,   \
                                                                            test_name)>);      \
    void GTEST_TEST_CLASS_NAME_(test_suite_name, test_name)::TestBody()

// Plain tests carry the id of ::testing::Test, TEST_F ones that of their fixture, so the two kinds
// can be told apart within a suite.
#define GTEST_TEST(test_suite_name, test_name)                 \
    GTEST_TEST_(test_suite_name, test_name, ::testing::Test, \
                ::testing::internal::GetTypeId<::testing::Test>())
#define TEST(test_suite_name, test_name) GTEST_TEST(test_suite_name, test_name)
// The fixture's name is also the suite name and is pasted into the class name, so it has to be a
// plain identifier: a qualified or templated fixture needs an alias first.
#define TEST_F(test_fixture, test_name) \
    GTEST_TEST_(test_fixture, test_name, test_fixture, ::testing::internal::GetTypeId<test_fixture>())

// Runs every test with test_t's runner; 0 when all passed, else 1.
GTEST_MUST_USE_RESULT_ inline int RUN_ALL_TESTS() { return ::testing::internal::RunAllTests(); }

#include "gtest/gtest-death-test.h"
#include "gtest/gtest-param-test.h"
#include "gtest/gtest-typed-test.h"

#endif
