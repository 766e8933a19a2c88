// The GoogleTest layer's tests as test_t tests: the list the forms
// register into, its order (by suite, as GoogleTest runs them), one test's
// life (suite set-up, fixture, SetUp, body, TearDown, suite tear-down) and
// where its failures go.
#include "gtest/runtime.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "test_t_gtest_bridge.h"
#include "gtest/gtest-param-test.h"
#include "gtest/gtest-spi.h"
#include "gtest/gtest.h"
#include "test_t_api.h"
#include "core/thread_owned.h"

namespace testing {
namespace internal {
namespace {

// One per suite name, shared by the suite's records. The mutex guards set_up_done and remaining,
// as tests of one suite may run on several threads.
struct SuiteState {
    std::string name;
    SetUpTestSuiteFunc set_up = nullptr;
    TearDownTestSuiteFunc tear_down = nullptr;
    std::mutex mutex;
    bool set_up_done = false;
    size_t remaining = 0;  // tests of the suite still to run in this process
};

struct Record {
    std::unique_ptr<TestInfo> info;
    std::unique_ptr<TestFactoryBase> factory;
    SetUpTestSuiteFunc set_up;
    TearDownTestSuiteFunc tear_down;
    // Null until AppendTestsToRun groups the records; run_record relies on it being set.
    SuiteState *suite = nullptr;
    // The failures of its running test, from every thread that reports
    // for it (its body's and those the body started), added atomically.
    uint64_t fatal = 0;
    uint64_t nonfatal = 0;
};

// Heap-held and reached through constant-initialised pointers, so that
// the forms may register before any constructor of this file has run.
std::vector<Record> *records = nullptr;
std::vector<ParamSuiteBase *> *param_suites = nullptr;
std::vector<std::string> *allowed_uninstantiated = nullptr;
std::vector<std::unique_ptr<SuiteState>> *suites = nullptr;
// The records in the order they were handed to test_t, from the position
// `first_position` of its run list on.
std::vector<Record *> *run_list = nullptr;
// With 5 tests already in test_t's list this is 5, and position 6 means run_list[1].
uint64_t first_position = 0;

// The calling thread's test and what it has produced so far on this
// thread (ASSERT_NO_FATAL_FAILURE looks at the thread's own failures).
struct Running {
    const TestInfo *info = nullptr;
    uint64_t fatal = 0;
    uint64_t nonfatal = 0;
    bool skipped = false;
    std::vector<std::string> trace;  // innermost last
    FailureCapture *capture = nullptr;
};
thread_local test_t::ThreadOwned<Running> owned_running;
Running &running() { return *owned_running; }

std::atomic<int> passed_tests{0}, failed_tests{0}, skipped_tests{0};

std::vector<Record> &all_records() {
    if (records == nullptr) records = new std::vector<Record>;
    return *records;
}

// Finds the suite by name or creates it with the hooks of the record that asked first; the hooks
// of later records of that name are not used. The states are held by pointer, so references to
// them stay valid while the list grows.
SuiteState &suite_named(const std::string &name, const Record &record) {
    if (suites == nullptr) suites = new std::vector<std::unique_ptr<SuiteState>>;
    for (auto &suite : *suites)
        if (suite->name == name) return *suite;
    suites->push_back(std::make_unique<SuiteState>());
    SuiteState &suite = *suites->back();
    suite.name = name;
    suite.set_up = record.set_up;
    suite.tear_down = record.tear_down;
    return suite;
}

// What an exception that escaped `part` says, as GoogleTest words it.
template <class Part>
void guarded(const char *where, Part part) {
    // An escaping exception becomes a fatal failure with no file, shown as "unknown file", and the
    // caller goes on with its next step. That is what lets TearDown and the suite's tear-down run
    // after a throwing body.
    try {
        part();
    } catch (const std::exception &e) {
        ReportFailure(TestPartResult::kFatalFailure, nullptr, -1,
                      std::string("C++ exception with description \"") + e.what() +
                          "\" thrown in " + where + ".",
                      "");
    } catch (...) {
        ReportFailure(TestPartResult::kFatalFailure, nullptr, -1,
                      std::string("Unknown C++ exception thrown in ") + where + ".", "");
    }
}

// A suite's set-up runs before its first test in this process, with the
// count of its tests that this process will run; its tear-down after the
// last of them.
void enter_suite(SuiteState &suite) {
    // The lock is held through the set-up itself, so another thread's test of this suite waits
    // until the set-up has finished, not merely begun.
    std::lock_guard<std::mutex> lock(suite.mutex);
    if (suite.set_up_done) return;
    suite.set_up_done = true;
    // The dot keeps suite Foo from also counting the tests of FooBar.
    suite.remaining = test_t_gtest_selected_with_prefix((suite.name + ".").c_str());
    if (suite.set_up != nullptr) guarded("SetUpTestSuite()", suite.set_up);
}

// Counts one finished test down and tears the suite down at the last: from 3, two calls return
// early and the third tears down.
void leave_suite(SuiteState &suite) {
    std::lock_guard<std::mutex> lock(suite.mutex);
    // A count already at zero is not lowered, as the unsigned value would wrap round; the suite is
    // then torn down at once.
    if (!suite.set_up_done || (suite.remaining != 0 && --suite.remaining != 0)) return;
    // With the flag cleared, a later test of this suite would set it up again, and
    // TearDownLeftSuites passes it by.
    suite.set_up_done = false;
    if (suite.tear_down != nullptr) guarded("TearDownTestSuite()", suite.tear_down);
}

// The record of the test at `position` of the run list, or null.
Record *record_at(uint64_t position) {
    // Positions before first_position belong to tests that did not come from this layer. Testing
    // that first also keeps the unsigned subtraction from wrapping.
    if (run_list == nullptr || position < first_position ||
        position - first_position >= run_list->size())
        return nullptr;
    return (*run_list)[position - first_position];
}

// The record of the test that the calling thread reports for, or null.
Record *checked_record() { return record_at(test_t_gtest_checked_number()); }

// The fatal (else nonfatal) failures of the calling thread's test, from
// every thread; those of the thread alone when it reports for no test.
uint64_t test_failures(bool fatal) {
    if (const Record *record = checked_record())
        return __atomic_load_n(fatal ? &record->fatal : &record->nonfatal, __ATOMIC_ACQUIRE);
    return fatal ? running().fatal : running().nonfatal;
}

// Runs one test from suite set-up to verdict. The counters are cleared before enter_suite and read
// after leave_suite, so failures in the suite's set-up or tear-down count for the test that
// triggered them.
void run_record(Record &record) {
    // Drops the trace, skip mark and counts that an earlier test left on this thread.
    running() = Running{};
    record.fatal = record.nonfatal = 0;
    running().info = record.info.get();
    enter_suite(*record.suite);
    Test *test = nullptr;
    guarded("the test fixture's constructor", [&] { test = record.factory->CreateTest(); });
    // The pointer stays null when the constructor threw. The fixture steps are then left out, but
    // leave_suite must still run or the suite's count would never reach zero.
    if (test != nullptr) {
        guarded("SetUp()", [&] { TestRunner::SetUp(*test); });
        // A fatal failure so far, or a skip, leaves out the body only; TearDown still runs for a
        // fixture that was built.
        if (test_failures(true) == 0 && !running().skipped)
            guarded("the test body", [&] { TestRunner::Body(*test); });
        guarded("TearDown()", [&] { TestRunner::TearDown(*test); });
        guarded("the test fixture's destructor", [&] { delete test; });
    }
    leave_suite(*record.suite);
    // Failures are looked at first, so a test that both skipped and failed counts as failed.
    if (test_failures(true) != 0 || test_failures(false) != 0)
        ++failed_tests;
    else if (running().skipped)
        ++skipped_tests;
    else
        ++passed_tests;
    running().info = nullptr;
}

// The one body that test_t runs for every GoogleTest test: it finds its
// record by the running test's position.
void run_listed_test() {
    // Every listed test shares this function, so the position is the only thing that tells them
    // apart.
    if (Record *record = record_at(test_t_gtest_running_number())) run_record(*record);
}

// A negative line leaves the file name alone; a null file wins over any line.
std::string location_of(const char *file, int line) {
    if (file == nullptr) return "unknown file";
    return line >= 0 ? std::string(file) + ":" + std::to_string(line) : std::string(file);
}

}  // namespace

void TestRunner::SetUp(Test &test) { test.SetUp(); }
void TestRunner::Body(Test &test) { test.TestBody(); }
void TestRunner::TearDown(Test &test) { test.TearDown(); }

// Adds a record and takes ownership of the factory. It must not be called once run_list is built,
// because that list points into the records vector and growth would move its elements.
TestInfo *RegisterTestNamed(const std::string &test_suite_name, const std::string &name,
                            const std::string &type_param, const std::string &value_param,
                            const char *file, int line, TypeId, SetUpTestSuiteFunc set_up_tc,
                            TearDownTestSuiteFunc tear_down_tc, TestFactoryBase *factory) {
    Record record;
    record.info.reset(TestRunner::MakeInfo(test_suite_name, name, type_param, value_param, file, line));
    record.factory.reset(factory);
    record.set_up = set_up_tc;
    record.tear_down = tear_down_tc;
    all_records().push_back(std::move(record));
    // This pointer outlives growth of the vector: the TestInfo is on the heap and only its owner
    // moves.
    return all_records().back().info.get();
}

TestInfo *MakeAndRegisterTestInfo(const char *test_suite_name, const char *name,
                                  const char *type_param, const char *value_param,
                                  const char *file, int line, TypeId fixture_class_id,
                                  SetUpTestSuiteFunc set_up_tc, TearDownTestSuiteFunc tear_down_tc,
                                  TestFactoryBase *factory) {
    // A null type or value parameter becomes an empty string, since a std::string cannot be built
    // from null.
    return RegisterTestNamed(test_suite_name, name, type_param != nullptr ? type_param : "",
                             value_param != nullptr ? value_param : "", file, line,
                             fixture_class_id, set_up_tc, tear_down_tc, factory);
}

TestInfo *TestRunner::MakeInfo(const std::string &suite, const std::string &name,
                               const std::string &type_param, const std::string &value_param,
                               const char *file, int line) {
    return new TestInfo(suite, name, type_param, value_param, file, line);
}

ParamSuiteBase *FindParamSuite(const std::string &name) {
    if (param_suites == nullptr) return nullptr;
    for (ParamSuiteBase *suite : *param_suites)
        if (suite->Name() == name) return suite;
    return nullptr;
}

// Keeps the bare pointer, so the suite has to live at least until AppendTestsToRun has expanded
// it.
void AddParamSuite(ParamSuiteBase *suite) {
    if (param_suites == nullptr) param_suites = new std::vector<ParamSuiteBase *>;
    param_suites->push_back(suite);
}

// Has an effect only if called before AppendTestsToRun, which reads the list through allowed().
bool AllowUninstantiated(const char *suite) {
    if (allowed_uninstantiated == nullptr) allowed_uninstantiated = new std::vector<std::string>;
    allowed_uninstantiated->push_back(suite);
    return true;
}

namespace {

// A suite of TEST_P that no instantiation expanded is a failed test of its
// own, GoogleTestVerification.UninstantiatedParameterizedTestSuite<Suite>.
class Uninstantiated : public Test {
public:
    Uninstantiated(std::string suite, const char *file, int line)
        : suite_(std::move(suite)), file_(file), line_(line) {}

private:
    void TestBody() override {
        ReportFailure(
            TestPartResult::kNonFatalFailure, file_, line_,
            "Parameterized test suite " + suite_ +
                " is defined via TEST_P, but never instantiated. None of the test cases will run. "
                "Either no INSTANTIATE_TEST_SUITE_P is provided or the only ones provided expand "
                "to nothing.\n\nIdeally, TEST_P definitions should only ever be included as part "
                "of binaries that intend to use them. (As opposed to, for example, being placed "
                "in a library that may be linked in to get other utilities.)\n\nTo suppress this "
                "error for this test suite, insert the following line (in a non-header) in the "
                "namespace it is defined in:\n\nGTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(" +
                suite_ + ");",
            "");
    }
    std::string suite_;
    // The pointer is kept, not the text, so the file name must outlive the test; the factory below
    // holds it the same way.
    const char *file_;
    int line_;
};

class UninstantiatedFactory : public TestFactoryBase {
public:
    UninstantiatedFactory(std::string suite, const char *file, int line)
        : suite_(std::move(suite)), file_(file), line_(line) {}
    Test *CreateTest() override { return new Uninstantiated(suite_, file_, line_); }

private:
    std::string suite_;
    const char *file_;
    int line_;
};

bool allowed(const std::string &suite) {
    if (allowed_uninstantiated == nullptr) return false;
    for (const std::string &name : *allowed_uninstantiated)
        if (name == suite) return true;
    return false;
}

}  // namespace

// Turns all that was registered into test_t's list. Expansion comes first, as it can add records;
// only when the vector has stopped growing are pointers to its elements taken. A second call finds
// run_list set and does nothing.
void AppendTestsToRun() {
    if (run_list != nullptr) return;
    // The parameterised suites become tests now that every value and
    // instantiation is known, after the tests declared directly.
    if (param_suites != nullptr) {
        for (ParamSuiteBase *suite : *param_suites) {
            // Expand() stands first so that it is called for every suite, the allowed ones
            // included. A failing test is added only when it yields nothing, the suite has tests
            // and its name was not allowed.
            if (suite->Expand() != 0 || !suite->HasTests() || allowed(suite->Name())) continue;
            RegisterTestNamed("GoogleTestVerification",
                              "UninstantiatedParameterizedTestSuite<" + suite->Name() + ">", "", "",
                              suite->File(), suite->Line(), nullptr, nullptr, nullptr,
                              new UninstantiatedFactory(suite->Name(), suite->File(), suite->Line()));
        }
    }
    std::vector<Record> &all = all_records();
    run_list = new std::vector<Record *>;
    run_list->reserve(all.size());
    // By suite, in the order each suite first appears; within a suite in
    // the order of declaration.
    std::vector<SuiteState *> order;
    // members[i] holds the records of order[i]. Tests declared as A.x, B.y, A.z thus end up as
    // A.x, A.z, B.y.
    std::vector<std::vector<Record *>> members;
    for (Record &record : all) {
        SuiteState &suite = suite_named(record.info->test_suite_name(), record);
        record.suite = &suite;
        size_t index = 0;
        while (index < order.size() && order[index] != &suite) ++index;
        if (index == order.size()) {
            order.push_back(&suite);
            members.emplace_back();
        }
        members[index].push_back(&record);
    }
    // Has to be read before the first append below, as record_at counts from here.
    first_position = test_t_count_tests;
    for (const auto &group : members) {
        for (Record *record : group) {
            const std::string label = std::string("TEST(") + record->info->test_suite_name() +
                                      "." + record->info->name() + "): test N\xC2\xB0 0|";
            // One entry here for each test appended, in the same order; record_at would find the
            // wrong record if the two lists fell out of step.
            run_list->push_back(record);
            test_t_gtest_append_test(run_listed_test, label.c_str());
            if (record->info->file() != nullptr)
                test_t_note_place(record->info->file(), record->info->line());
        }
    }
}

// Covers suites whose count never reached zero. The flag is cleared before the hook runs, so a
// second call does not tear a suite down twice.
void TearDownLeftSuites() {
    if (suites == nullptr) return;
    for (auto &suite : *suites) {
        std::lock_guard<std::mutex> lock(suite->mutex);
        if (!suite->set_up_done) continue;
        suite->set_up_done = false;
        if (suite->tear_down != nullptr) guarded("TearDownTestSuite()", suite->tear_down);
    }
}

size_t RegisteredTestCount() { return records != nullptr ? records->size() : 0; }

void NotePass() { test_t_gtest_pass(); }

// The one way out for results: a success is only counted, a capture on this thread takes the rest,
// a skip goes to test_t_skip_test, and a failure is counted and then printed.
void ReportFailure(TestPartResult::Type type, const char *file, int line,
                   const std::string &message, const std::string &user) {
    // Under a capture even a success goes on, so that it is recorded there and
    // FailureCapture::Check sees it.
    if (type == TestPartResult::kSuccess && running().capture == nullptr) {
        test_t_gtest_pass();
        return;
    }
    std::string text = message;
    if (!user.empty()) {
        if (!text.empty()) text += "\n";
        text += user;
    }
    if (!running().trace.empty()) {
        text += "\nGoogle Test trace:";
        // Runs from the innermost scope outwards; the test before the decrement ends the loop at
        // index 0 without the unsigned index wrapping.
        for (size_t i = running().trace.size(); i-- > 0;) text += "\n" + running().trace[i];
    }
    // A captured result leaves the counters alone, so an expected failure does not fail the test.
    if (running().capture != nullptr) {
        running().capture->Add(TestPartResult(type, file, line, text.c_str()));
        return;
    }
    const char *name = test_t_gtest_running_name();
    if (type == TestPartResult::kSkip) {
        running().skipped = true;
        test_t_skip_test(text.c_str(), file, line, name != nullptr ? name : "");
        return;
    }
    const bool fatal = type == TestPartResult::kFatalFailure;
    // Counted twice on purpose: for this thread, which FatalFailureCount reads, and in the record,
    // which decides the verdict and also gathers failures from threads that the body started.
    ++(fatal ? running().fatal : running().nonfatal);
    if (Record *record = checked_record())
        __atomic_add_fetch(fatal ? &record->fatal : &record->nonfatal, 1, __ATOMIC_RELEASE);
    const std::string report = location_of(file, line) + ": Failure\n" + text + "\n\n";
    test_t_gtest_fail(file, line, report.c_str());
}

uint64_t FatalFailureCount() { return running().fatal; }

// The message is copied, while file stays a bare pointer that must outlive the helper.
struct AssertHelper::Data {
    TestPartResult::Type type;
    const char *file;
    int line;
    std::string message;
};

AssertHelper::AssertHelper(TestPartResult::Type type, const char *file, int line,
                           const char *message)
    : data_(new Data{type, file, line, message != nullptr ? message : ""}) {}
AssertHelper::~AssertHelper() { delete data_; }
// The assignment does the reporting, with the assertion's own message first and the text of the
// Message after it.
void AssertHelper::operator=(const Message &message) const {
    ReportFailure(data_->type, data_->file, data_->line, data_->message, message.GetString());
}

ScopedTraceEntry::ScopedTraceEntry(const char *file, int line, const std::string &message) {
    running().trace.push_back(location_of(file, line) + ": " + message);
}
ScopedTraceEntry::~ScopedTraceEntry() {
    // run_record replaces the whole state, so an entry that outlives its test may find the trace
    // empty; pop_back on an empty vector is undefined.
    if (!running().trace.empty()) running().trace.pop_back();
}

// Captures nest: the new one takes over this thread's results and remembers the one it displaced.
// Results from other threads do not reach it.
FailureCapture::FailureCapture() : outer_(running().capture) { running().capture = this; }
FailureCapture::~FailureCapture() {
    // Does nothing when Check has already put the outer capture back.
    if (running().capture == this) running().capture = outer_;
}

namespace {
const char *type_text(TestPartResult::Type type) {
    switch (type) {
        case TestPartResult::kSuccess: return "Success";
        case TestPartResult::kNonFatalFailure: return "Non-fatal failure";
        case TestPartResult::kFatalFailure: return "Fatal failure";
        case TestPartResult::kSkip: return "Skipped";
    }
    return "";
}
}  // namespace

// Passes when exactly one result was captured, of the wanted type and with substr in its message;
// otherwise it reports one nonfatal failure that lists all that was captured.
void FailureCapture::Check(TestPartResult::Type type, const std::string &substr, const char *file,
                           int line) {
    // Must come before the report at the end, which would otherwise land in this very capture and
    // be lost.
    running().capture = outer_;
    const bool one = results_.size() == 1 && results_[0].type() == type &&
                     std::string(results_[0].message()).find(substr) != std::string::npos;
    if (one) {
        test_t_gtest_pass();
        return;
    }
    std::string problem = std::string("Expected: 1 ") +
                          (type == TestPartResult::kFatalFailure ? "fatal failure" : "non-fatal failure");
    // The text is named once the count and the kind are right.
    if (results_.size() == 1 && results_[0].type() == type)
        problem += " containing \"" + substr + "\"";
    problem += "\n  Actual:";
    for (const TestPartResult &result : results_)
        problem += "\n" + location_of(result.file_name(), result.line_number()) + ": " +
                   type_text(result.type()) + ":\n" + result.message() + "\n";
    ReportFailure(TestPartResult::kNonFatalFailure, file, line, problem, "");
}

}  // namespace internal

// Of the whole test, whichever thread reported.
bool Test::HasFatalFailure() { return internal::test_failures(true) != 0; }
bool Test::HasNonfatalFailure() { return internal::test_failures(false) != 0; }
// Reads the calling thread's mark only, unlike the two failure queries above.
bool Test::IsSkipped() { return internal::running().skipped; }
void Test::RecordProperty(const std::string &, const std::string &) {}

UnitTest *UnitTest::GetInstance() {
    static UnitTest instance;
    return &instance;
}
// Null on a thread that is not inside run_record, which includes threads started by a test body.
const TestInfo *UnitTest::current_test_info() const { return internal::running().info; }
int UnitTest::total_test_count() const { return static_cast<int>(internal::RegisteredTestCount()); }
int UnitTest::test_to_run_count() const { return total_test_count(); }
int UnitTest::successful_test_count() const { return internal::passed_tests.load(); }
int UnitTest::failed_test_count() const { return internal::failed_tests.load(); }
int UnitTest::skipped_test_count() const { return internal::skipped_tests.load(); }
int UnitTest::disabled_test_count() const { return 0; }
int UnitTest::random_seed() const { return FLAGS_gtest_random_seed; }
// The counter rises only when a test ends, so failures of a test still running do not show here.
bool UnitTest::Passed() const { return internal::failed_tests.load() == 0; }
const char *UnitTest::original_working_dir() const {
    // Read at the first call and kept, so the returned pointer stays valid; the text is empty when
    // getcwd fails.
    static const std::string directory = [] {
        char buffer[4096];
        return std::string(getcwd(buffer, sizeof buffer) != nullptr ? buffer : "");
    }();
    return directory.c_str();
}

}  // namespace testing
