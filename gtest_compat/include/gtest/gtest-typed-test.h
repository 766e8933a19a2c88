// Typed tests: TYPED_TEST bodies run once for each type of their suite's
// list, as the tests Suite/<index>.Name; the _P forms declare the bodies
// first and instantiate them later, as Prefix/Suite/<index>.Name.
#ifndef TEST_T_GTEST_TYPED_TEST_H
#define TEST_T_GTEST_TYPED_TEST_H
#pragma GCC system_header

#include <string>
#include <vector>

namespace testing {

template <class... Ts>
struct Types {};

namespace internal {

// A suite's type list: Types<...> itself, or a single type.
template <class T>
struct TypeList {
    using type = Types<T>;
};
// Keeps a Types list as it is, while the primary template wraps a lone type: TypeList<int> gives
// Types<int>. The registrar therefore meets one form, Types<...>.
template <class... Ts>
struct TypeList<Types<Ts...>> {
    using type = Types<Ts...>;
};

struct DefaultNameGenerator {
    template <class T>
    static std::string GetName(int index) {
        return std::to_string(index);
    }
};
// The default argument lets the macros pass an empty __VA_ARGS__: NameGeneratorSelector<> then
// yields DefaultNameGenerator.
template <class NameGenerator = DefaultNameGenerator>
struct NameGeneratorSelector {
    using type = NameGenerator;
};

template <template <class> class... Tests>
struct Templates {};

std::string TypedSuiteName(const char *prefix, const char *suite, const std::string &type_name);

template <template <class> class Fixture, template <class> class TestClass, class T,
          class NameGenerator>
void RegisterTypedTest(const char *prefix, const char *suite, const std::string &test_name,
                       const char *file, int line, int index) {
    // The fixture id and the suite hooks come from Fixture<T>, not from TestClass<T>, so all the
    // bodies run on one type share them. These functions are declared in gtest.h, which includes
    // this header near its end; the include must stay after those declarations.
    RegisterTestNamed(TypedSuiteName(prefix, suite, NameGenerator::template GetName<T>(index)),
                      test_name, GetTypeName<T>(), "", file, line, GetTypeId<Fixture<T>>(),
                      SuiteSetUp<Fixture<T>>(), SuiteTearDown<Fixture<T>>(),
                      new TestFactoryImpl<TestClass<T>>);
}

template <template <class> class Fixture, template <class> class TestClass, class TypeList,
          class NameGenerator>
struct TypedTestRegistrar;
template <template <class> class Fixture, template <class> class TestClass, class... Ts,
          class NameGenerator>
struct TypedTestRegistrar<Fixture, TestClass, Types<Ts...>, NameGenerator> {
    static bool Register(const char *prefix, const char *suite, const std::string &test_name,
                         const char *file, int line) {
        // The comma fold registers the types in list order and steps the index after each:
        // Types<int, char> gives int index 0 and char index 1, hence Suite/0 and Suite/1 with the
        // default names. An empty list registers nothing.
        int index = 0;
        (RegisterTypedTest<Fixture, TestClass, Ts, NameGenerator>(prefix, suite, test_name, file,
                                                                  line, index++),
         ...);
        return true;
    }
};

// The bodies that TYPED_TEST_P declared for a suite, checked against the
// names REGISTER_TYPED_TEST_SUITE_P lists.
class TypedTestSuitePState {
public:
    // The results of this and of VerifyRegisteredTestNames initialise static variables, so both
    // run during static initialisation, in the order the macros appear in the file.
    bool AddTestName(const char *file, int line, const char *suite, const char *test);
    const char *VerifyRegisteredTestNames(const char *suite, const char *file, int line,
                                          const char *registered);
    // Where TYPED_TEST_P defined `test`: the place of its tests.
    void PlaceOf(const std::string &test, const char *&file, int &line) const;

private:
    struct Defined {
        std::string name;
        const char *file;
        int line;
    };
    std::vector<Defined> defined_;
};
// The names of a REGISTER_TYPED_TEST_SUITE_P list ("A, B, C").
std::vector<std::string> SplitTestNames(const char *names);

template <template <class> class Fixture, class Tests, class TypeList, class NameGenerator>
struct TypedTestSuitePRegistrar;
template <template <class> class Fixture, template <class> class... Tests, class TypeList,
          class NameGenerator>
struct TypedTestSuitePRegistrar<Fixture, Templates<Tests...>, TypeList, NameGenerator> {
    static bool Register(const char *prefix, const char *suite, const TypedTestSuitePState &state,
                         const char *names, const char *file, int line) {
        // The names and the Tests pack come from the same macro argument list, so the name at a
        // position belongs to the template at that position.
        const std::vector<std::string> test_names = SplitTestNames(names);
        size_t index = 0;
        // Called once for each test template, left to right. The registrar argument is an empty
        // object that merely carries its type, from which the static Register is reached; index is
        // captured by reference so that the next call takes the next name.
        auto one = [&](auto registrar) {
            const std::string name = index < test_names.size() ? test_names[index++] : "?";
            // The place of the instantiation is the starting value; PlaceOf takes both variables
            // by reference and can replace them with that of the body.
            const char *test_file = file;
            int test_line = line;
            state.PlaceOf(name, test_file, test_line);
            decltype(registrar)::Register(prefix, suite, name, test_file, test_line);
        };
        (one(TypedTestRegistrar<Fixture, Tests, TypeList, NameGenerator>{}), ...);
        return true;
    }
};

}  // namespace internal
}  // namespace testing

#define GTEST_TYPE_PARAMS_(TestSuiteName) gtest_type_params_##TestSuiteName##_
#define GTEST_NAME_GENERATOR_(TestSuiteName) gtest_type_params_##TestSuiteName##_NameGenerator
// A list containing commas needs a typedef first: written in place, Types<int, char> would be
// split by the preprocessor and its tail taken for the name generator. The two typedefs are found
// again by the suite's name, so this must precede the suite's TYPED_TESTs in the same or an
// enclosing scope.
#define TYPED_TEST_SUITE(CaseName, Types, ...)                                         \
    typedef ::testing::internal::TypeList<Types>::type GTEST_TYPE_PARAMS_(CaseName);   \
    typedef ::testing::internal::NameGeneratorSelector<__VA_ARGS__>::type              \
        GTEST_NAME_GENERATOR_(CaseName)
#define TYPED_TEST_CASE TYPED_TEST_SUITE

// The stringised name of an empty argument has size 1, which the assertions reject. The macro ends
// in the header of TestBody, so the braces that follow it become the body. As the base class
// depends on the type parameter, bodies reach fixture members through this-> or TestFixture::.
#define TYPED_TEST(CaseName, TestName)                                                         \
    static_assert(sizeof(#CaseName) > 1, "test-suite name must not be empty");                 \
    static_assert(sizeof(#TestName) > 1, "test-name must not be empty");                       \
    template <typename gtest_TypeParam_>                                                       \
    class GTEST_TEST_CLASS_NAME_(CaseName, TestName) : public CaseName<gtest_TypeParam_> {     \
    private:                                                                                   \
        typedef CaseName<gtest_TypeParam_> TestFixture;                                        \
        typedef gtest_TypeParam_ TypeParam;                                                    \
        void TestBody() override;                                                              \
    };                                                                                         \
    static bool gtest_##CaseName##_##TestName##_registered_ GTEST_ATTRIBUTE_UNUSED_ =          \
        ::testing::internal::TypedTestRegistrar<                                               \
            CaseName, GTEST_TEST_CLASS_NAME_(CaseName, TestName), GTEST_TYPE_PARAMS_(CaseName), \
            GTEST_NAME_GENERATOR_(CaseName)>::Register("", #CaseName, #TestName, __FILE__,     \
                                                       __LINE__);                              \
    template <typename gtest_TypeParam_>                                                       \
    void GTEST_TEST_CLASS_NAME_(CaseName, TestName)<gtest_TypeParam_>::TestBody()

// One namespace for each suite, so that two suites can both have a test class of the same plain
// name.
#define GTEST_SUITE_NAMESPACE_(TestSuiteName) gtest_suite_##TestSuiteName##_
#define GTEST_TYPED_TEST_SUITE_P_STATE_(TestSuiteName) gtest_typed_test_suite_p_state_##TestSuiteName##_
#define GTEST_REGISTERED_TEST_NAMES_(TestSuiteName) gtest_registered_test_names_##TestSuiteName##_

#define TYPED_TEST_SUITE_P(SuiteName) \
    static ::testing::internal::TypedTestSuitePState GTEST_TYPED_TEST_SUITE_P_STATE_(SuiteName)
#define TYPED_TEST_CASE_P TYPED_TEST_SUITE_P

// Declares the body and records its name and place, but registers no test; that waits for
// INSTANTIATE_TYPED_TEST_SUITE_P.
#define TYPED_TEST_P(SuiteName, TestName)                                                     \
    namespace GTEST_SUITE_NAMESPACE_(SuiteName) {                                             \
    template <typename gtest_TypeParam_>                                                      \
    class TestName : public SuiteName<gtest_TypeParam_> {                                     \
    private:                                                                                  \
        typedef SuiteName<gtest_TypeParam_> TestFixture;                                      \
        typedef gtest_TypeParam_ TypeParam;                                                   \
        void TestBody() override;                                                             \
    };                                                                                        \
    static bool gtest_##TestName##_defined_ GTEST_ATTRIBUTE_UNUSED_ =                         \
        GTEST_TYPED_TEST_SUITE_P_STATE_(SuiteName).AddTestName(__FILE__, __LINE__, #SuiteName, \
                                                               #TestName);                    \
    }                                                                                         \
    template <typename gtest_TypeParam_>                                                      \
    void GTEST_SUITE_NAMESPACE_(SuiteName)::TestName<gtest_TypeParam_>::TestBody()

// Uses its list twice, as templates for gtest_AllTests_ and as text for the names, so it has to
// follow the TYPED_TEST_P definitions it lists.
#define REGISTER_TYPED_TEST_SUITE_P(SuiteName, ...)                                           \
    namespace GTEST_SUITE_NAMESPACE_(SuiteName) {                                             \
    typedef ::testing::internal::Templates<__VA_ARGS__> gtest_AllTests_;                      \
    }                                                                                         \
    static const char *const GTEST_REGISTERED_TEST_NAMES_(SuiteName) GTEST_ATTRIBUTE_UNUSED_ = \
        GTEST_TYPED_TEST_SUITE_P_STATE_(SuiteName).VerifyRegisteredTestNames(                 \
            #SuiteName, __FILE__, __LINE__, #__VA_ARGS__)
#define REGISTER_TYPED_TEST_CASE_P REGISTER_TYPED_TEST_SUITE_P

// Prefix is part of the variable's name, so one suite can be instantiated several times under
// different prefixes, and a repeated prefix in one file is a redefinition. The state and the name
// list must be defined above it, since its initialiser reads both.
#define INSTANTIATE_TYPED_TEST_SUITE_P(Prefix, SuiteName, Types, ...)                        \
    static bool gtest_##Prefix##_##SuiteName GTEST_ATTRIBUTE_UNUSED_ =                        \
        ::testing::internal::TypedTestSuitePRegistrar<                                        \
            SuiteName, GTEST_SUITE_NAMESPACE_(SuiteName)::gtest_AllTests_,                    \
            ::testing::internal::TypeList<Types>::type,                                       \
            ::testing::internal::NameGeneratorSelector<__VA_ARGS__>::type>::Register(         \
            #Prefix, #SuiteName, GTEST_TYPED_TEST_SUITE_P_STATE_(SuiteName),                  \
            GTEST_REGISTERED_TEST_NAMES_(SuiteName), __FILE__, __LINE__)
#define INSTANTIATE_TYPED_TEST_CASE_P INSTANTIATE_TYPED_TEST_SUITE_P

#endif
