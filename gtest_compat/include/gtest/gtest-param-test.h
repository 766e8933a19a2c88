// Value-parameterised tests: TEST_P bodies, run once for each value of
// each INSTANTIATE_TEST_SUITE_P of their suite, as the tests
// Prefix/Suite.Name/<value name>.
#ifndef TEST_T_GTEST_PARAM_TEST_H
#define TEST_T_GTEST_PARAM_TEST_H
#pragma GCC system_header

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace testing {

// Turns value-parameterised test bodies into ordinary registered tests, one per value. During
// static initialisation TEST_P and INSTANTIATE_TEST_SUITE_P record bodies and value generators in
// a ParamSuite shared by name. Expand later crosses the two lists, names each combination and
// registers it with a factory that owns a copy of its value. When that factory creates the test,
// it points the thread's current parameter at its copy, which is what GetParam reads.
template <class T>
struct TestParamInfo {
    TestParamInfo(const T &a_param, size_t an_index) : param(a_param), index(an_index) {}
    T param;
    size_t index;
};

// A ready namer for the optional third argument of INSTANTIATE_TEST_SUITE_P: it names tests by the
// printed value instead of the index.
struct PrintToStringParamName {
    template <class ParamType>
    std::string operator()(const TestParamInfo<ParamType> &info) const {
        return PrintToString(info.param);
    }
};

namespace internal {
template <class Fixture, class TestClass>
class ParamTestFactory;
}

template <class T>
class WithParamInterface {
public:
    using ParamType = T;
    virtual ~WithParamInterface() = default;
    // The value of the test that the calling thread runs.
    static const ParamType &GetParam() { return *parameter_; }

private:
    // Only the factory sets parameter_, so a test body can read the value but not redirect it.
    template <class, class>
    friend class internal::ParamTestFactory;
    // There is one pointer per value type and thread, shared by all fixtures with that type. It is
    // null until a factory's CreateTest runs on the thread, so GetParam must not be called before
    // that.
    static inline thread_local const ParamType *parameter_ = nullptr;
};

// Supplies both bases a TEST_P fixture needs: Test for the run, and the interface for ParamType
// and GetParam.
template <class T>
class TestWithParam : public Test, public WithParamInterface<T> {};

namespace internal {

// The values of one instantiation, in order.
template <class T>
class ParamGenerator {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::const_iterator;
    ParamGenerator() : values_(std::make_shared<std::vector<T>>()) {}
    explicit ParamGenerator(std::vector<T> values)
        : values_(std::make_shared<std::vector<T>>(std::move(values))) {}
    // Converts element by element, so a generator of int can serve where one of long is wanted.
    // The enable_if leaves same-type copies to the ordinary copy constructor, which shares the
    // vector.
    template <class U, class = std::enable_if_t<!std::is_same_v<U, T>>>
    ParamGenerator(const ParamGenerator<U> &other)
        : values_(std::make_shared<std::vector<T>>(other.begin(), other.end())) {}
    iterator begin() const { return values_->begin(); }
    iterator end() const { return values_->end(); }
    size_t size() const { return values_->size(); }

private:
    // Copies of a generator share this one vector, which is const and so cannot change under
    // another copy. Iterators stay valid while at least one copy lives.
    std::shared_ptr<const std::vector<T>> values_;
};

// Values(...): its values, converted to the suite's type when used.
template <class... Ts>
class ValueArray {
public:
    explicit ValueArray(Ts... values) : values_(std::move(values)...) {}
    // Values(...) does not know the suite's type; the return type of the generator function
    // written by INSTANTIATE_TEST_SUITE_P selects T here.
    template <class T>
    operator ParamGenerator<T>() const {
        return ParamGenerator<T>(make<T>(std::index_sequence_for<Ts...>()));
    }

private:
    template <class T, size_t... I>
    std::vector<T> make(std::index_sequence<I...>) const {
        // The explicit cast allows conversions that braces would reject as narrowing, such as an
        // int variable into a double suite. The pack expands in argument order, which fixes the
        // index of each value.
        return std::vector<T>{static_cast<T>(std::get<I>(values_))...};
    }
    std::tuple<Ts...> values_;
};

// Combine(...): every tuple of one value from each generator.
template <class... Generators>
class CartesianProductHolder {
public:
    explicit CartesianProductHolder(const Generators &...generators) : generators_(generators...) {}
    template <class... Ts>
    operator ParamGenerator<std::tuple<Ts...>>() const {
        static_assert(sizeof...(Ts) == sizeof...(Generators), "Combine: one generator per element");
        return ParamGenerator<std::tuple<Ts...>>(product<Ts...>(std::index_sequence_for<Ts...>()));
    }

private:
    template <class... Ts, size_t... I>
    std::vector<std::tuple<Ts...>> product(std::index_sequence<I...>) const {
        // Each part is first converted to a generator of its tuple element's type, so Values,
        // Range or a nested Combine can all be parts.
        const std::tuple<ParamGenerator<Ts>...> parts(
            static_cast<ParamGenerator<Ts>>(std::get<I>(generators_))...);
        std::vector<std::tuple<Ts...>> all;
        const size_t sizes[] = {std::get<I>(parts).size()...};
        // An empty generator makes the total 0, so the loop is skipped and no remainder by zero is
        // taken.
        size_t total = 1;
        for (size_t size : sizes) total *= size;
        for (size_t n = 0; n < total; ++n) {
            // The last generator varies fastest.
            size_t index[sizeof...(Ts)];
            // Reads n as a number whose digits have the sizes as bases. With sizes 2 and 3 there
            // are 6 tuples; for n = 4 the last index is 4 % 3 = 1 and the rest 1, so the first
            // index is 1 % 2 = 1.
            size_t rest = n;
            for (size_t k = sizeof...(Ts); k-- > 0;) {
                index[k] = rest % sizes[k];
                rest /= sizes[k];
            }
            all.emplace_back(*std::next(std::get<I>(parts).begin(), index[I])...);
        }
        return all;
    }
    std::tuple<Generators...> generators_;
};

template <class ParamType>
std::string DefaultParamName(const TestParamInfo<ParamType> &info) {
    return std::to_string(info.index);
}

// The parameterised tests of one suite and its instantiations, expanded
// into tests when the run starts.
class ParamSuiteBase {
public:
    virtual ~ParamSuiteBase() = default;
    virtual const std::string &Name() const = 0;
    // Registers the tests; how many.
    virtual size_t Expand() = 0;
    virtual bool HasTests() const = 0;
    virtual const char *File() const = 0;
    virtual int Line() const = 0;
};
// The suite of this name, or null.
ParamSuiteBase *FindParamSuite(const std::string &name);
// The suite comes from new in ParamSuiteOf and is used again by later lookups, so it has to stay
// alive after this call.
void AddParamSuite(ParamSuiteBase *suite);
// GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST: a suite of TEST_P that no
// instantiation expands is no failure.
bool AllowUninstantiated(const char *suite);

// Makes the test object for one body and one value. The test reads the value through a pointer
// into this factory, so the factory must outlive the test it creates.
template <class Fixture, class TestClass>
class ParamTestFactory : public TestFactoryBase {
public:
    using ParamType = typename Fixture::ParamType;
    explicit ParamTestFactory(ParamType value) : value_(std::move(value)) {}
    Test *CreateTest() override {
        // Set before the test is constructed, so the fixture's constructor and member initialisers
        // can already call GetParam.
        WithParamInterface<ParamType>::parameter_ = &value_;
        return new TestClass;
    }

private:
    const ParamType value_;
};

// Collects bodies and instantiations in two separate lists. Nothing is combined until Expand, so
// either macro may come first in the source.
template <class Fixture>
class ParamSuite : public ParamSuiteBase {
public:
    using ParamType = typename Fixture::ParamType;
    using Generator = ParamGenerator<ParamType> (*)();
    using Namer = std::string (*)(const TestParamInfo<ParamType> &);

    ParamSuite(const char *name, const char *file, int line) : name_(name), file_(file), line_(line) {}
    const std::string &Name() const override { return name_; }

    // Keeps the test class only as a pointer to make_factory<TestClass>, so entries of different
    // classes fit one vector. The returned 0 merely lets the call initialise a static int.
    template <class TestClass>
    int AddTest(const char *test_name, const char *file, int line) {
        tests_.push_back(TestEntry{test_name, file, line, &make_factory<TestClass>});
        return 0;
    }
    int AddInstantiation(const char *prefix, Generator generator, Namer namer, const char *file,
                         int line) {
        instantiations_.push_back(Instantiation{prefix, generator, namer, file, line});
        return 0;
    }

    bool HasTests() const override { return !tests_.empty(); }
    const char *File() const override { return file_; }
    int Line() const override { return line_; }

    // Registers tests × instantiations × values, and each call does so anew. Two bodies with one
    // instantiation of three values give 6. A suite lacking bodies or instantiations returns 0.
    size_t Expand() override {
        size_t count = 0;
        for (const TestEntry &test : tests_) {
            for (const Instantiation &instantiation : instantiations_) {
                // An empty prefix leaves out the slash as well, so the suite keeps its plain name.
                const std::string suite = instantiation.prefix.empty()
                                              ? name_
                                              : instantiation.prefix + "/" + name_;
                // Restarts for each body and instantiation, so default names count 0, 1, 2 within
                // each pair.
                size_t index = 0;
                // The generator function is called again for every body. The loop keeps the
                // returned generator alive, and value is only borrowed: the factory made below
                // takes its own copy.
                for (const ParamType &value : instantiation.generator()) {
                    const std::string value_name =
                        instantiation.namer(TestParamInfo<ParamType>(value, index++));
                    // With prefix Small, suite Sum, body Adds and default names, the second value
                    // becomes suite "Small/Sum", test "Adds/1".
                    RegisterTestNamed(suite, test.name + "/" + value_name, "",
                                      PrintToString(value), test.file, test.line,
                                      GetTypeId<Fixture>(), SuiteSetUp<Fixture>(),
                                      SuiteTearDown<Fixture>(), test.make(value));
                    ++count;
                }
            }
        }
        return count;
    }

private:
    // One function per test class, all with the same signature; this is where the class recorded
    // by AddTest is recovered.
    template <class TestClass>
    static TestFactoryBase *make_factory(const ParamType &value) {
        return new ParamTestFactory<Fixture, TestClass>(value);
    }
    struct TestEntry {
        std::string name;
        const char *file;
        int line;
        TestFactoryBase *(*make)(const ParamType &);
    };
    struct Instantiation {
        std::string prefix;
        Generator generator;
        Namer namer;
        const char *file;
        int line;
    };
    std::string name_;
    const char *file_;
    int line_;
    std::vector<TestEntry> tests_;
    std::vector<Instantiation> instantiations_;
};

// Finds or makes the suite that both macros add to; whichever initialiser runs first creates it
// and gives it its file and line. The dynamic_cast guards against a suite of the same name with
// another fixture type: that one is not reused, and a new suite is added.
template <class Fixture>
ParamSuite<Fixture> *ParamSuiteOf(const char *name, const char *file, int line) {
    if (ParamSuiteBase *known = FindParamSuite(name)) {
        if (auto *suite = dynamic_cast<ParamSuite<Fixture> *>(known)) return suite;
    }
    auto *suite = new ParamSuite<Fixture>(name, file, line);
    AddParamSuite(suite);
    return suite;
}

}  // namespace internal

// Arguments are taken by value, so a string literal decays to const char * and can be stored in
// the tuple.
template <class... Ts>
internal::ValueArray<Ts...> Values(Ts... values) {
    return internal::ValueArray<Ts...>(std::move(values)...);
}

template <class Iterator>
internal::ParamGenerator<typename std::iterator_traits<Iterator>::value_type> ValuesIn(
    Iterator begin, Iterator end) {
    using T = typename std::iterator_traits<Iterator>::value_type;
    return internal::ParamGenerator<T>(std::vector<T>(begin, end));
}
template <class T, size_t N>
internal::ParamGenerator<T> ValuesIn(const T (&array)[N]) {
    return ValuesIn(array, array + N);
}
template <class Container>
internal::ParamGenerator<typename Container::value_type> ValuesIn(const Container &container) {
    return ValuesIn(container.begin(), container.end());
}

// The end is excluded: Range(0, 10, 4) gives 0, 4, 8, and start >= end gives no values. The step
// must raise the value, since reaching end is what stops the loop.
template <class T, class IncrementT>
internal::ParamGenerator<T> Range(T start, T end, IncrementT step) {
    std::vector<T> values;
    // The cast is needed for types such as short, whose sum with the step is an int.
    for (T value = start; value < end; value = static_cast<T>(value + step)) values.push_back(value);
    return internal::ParamGenerator<T>(std::move(values));
}
template <class T>
internal::ParamGenerator<T> Range(T start, T end) {
    return Range(start, end, 1);
}

inline internal::ParamGenerator<bool> Bool() {
    return internal::ParamGenerator<bool>(std::vector<bool>{false, true});
}

template <class... Generators>
internal::CartesianProductHolder<Generators...> Combine(const Generators &...generators) {
    return internal::CartesianProductHolder<Generators...>(generators...);
}

}  // namespace testing

// These pick an argument from a list whose length varies. Callers append ~ as a filler so that the
// trailing ... always receives something; it is dropped in the expansion.
#define TEST_T_GTEST_FIRST_(first, ...) first
#define TEST_T_GTEST_SECOND_(first, second, ...) second

// The class derives from the fixture, and initialising its static member records the body before
// the run. The macro ends at the TestBody header, so the braces written after it become the body.
#define TEST_P(test_suite_name, test_name)                                                      \
    class GTEST_TEST_CLASS_NAME_(test_suite_name, test_name) : public test_suite_name {         \
    public:                                                                                     \
        GTEST_TEST_CLASS_NAME_(test_suite_name, test_name)() {}                                 \
        void TestBody() override;                                                               \
                                                                                                \
    private:                                                                                    \
        static int AddToRegistry() {                                                            \
            return ::testing::internal::ParamSuiteOf<test_suite_name>(#test_suite_name,        \
                                                                      __FILE__, __LINE__)       \
                ->template AddTest<GTEST_TEST_CLASS_NAME_(test_suite_name, test_name)>(         \
                    #test_name, __FILE__, __LINE__);                                            \
        }                                                                                       \
        static int gtest_registering_dummy_ GTEST_ATTRIBUTE_UNUSED_;                            \
    };                                                                                          \
    int GTEST_TEST_CLASS_NAME_(test_suite_name, test_name)::gtest_registering_dummy_ =          \
        GTEST_TEST_CLASS_NAME_(test_suite_name, test_name)::AddToRegistry();                    \
    void GTEST_TEST_CLASS_NAME_(test_suite_name, test_name)::TestBody()

// The optional argument after the generator is a namer. DefaultParamName is appended behind the
// arguments, so it is second when none is given, and third, hence ignored, when one is. The prefix
// is part of the generated function names, so two instantiations of a suite in one source file
// need different prefixes.
#define INSTANTIATE_TEST_SUITE_P(prefix, test_suite_name, ...)                                  \
    static ::testing::internal::ParamGenerator<test_suite_name::ParamType>                     \
        gtest_##prefix##test_suite_name##_EvalGenerator_() {                                    \
        return TEST_T_GTEST_FIRST_(__VA_ARGS__, ~);                                            \
    }                                                                                           \
    static std::string gtest_##prefix##test_suite_name##_EvalGenerateName_(                     \
        const ::testing::TestParamInfo<test_suite_name::ParamType> &info) {                     \
        return std::string((TEST_T_GTEST_SECOND_(                                               \
            __VA_ARGS__, ::testing::internal::DefaultParamName<test_suite_name::ParamType>,     \
            ~))(info));                                                                         \
    }                                                                                           \
    static const int gtest_##prefix##test_suite_name##_dummy_ GTEST_ATTRIBUTE_UNUSED_ =        \
        ::testing::internal::ParamSuiteOf<test_suite_name>(#test_suite_name, __FILE__, __LINE__) \
            ->AddInstantiation(#prefix, &gtest_##prefix##test_suite_name##_EvalGenerator_,      \
                               &gtest_##prefix##test_suite_name##_EvalGenerateName_, __FILE__, \
                               __LINE__)
#define INSTANTIATE_TEST_CASE_P INSTANTIATE_TEST_SUITE_P
// Works through a static initialiser too, so the exemption is recorded before the suites are
// expanded.
#define GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(test_suite_name)                  \
    static const bool gtest_allow_ignore_##test_suite_name GTEST_ATTRIBUTE_UNUSED_ = \
        ::testing::internal::AllowUninstantiated(#test_suite_name)

#endif
