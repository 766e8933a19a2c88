// The command line of a GoogleTest program: InitGoogleTest reads
// GoogleTest's flags into FLAGS_gtest_* and takes test_t's options in
// their exact spellings, removing both from argv; every other word is
// the program's. RUN_ALL_TESTS hands test_t the options and the flags
// turned into test_t's, runs the environments around the run, and
// returns GoogleTest's status.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "gtest/runtime.h"
#include "test_t_api.h"

namespace testing {

#define TEST_T_GTEST_DEFINE_FLAG_(type, name, initial) type FLAGS_gtest_##name = initial;
TEST_T_GTEST_FOR_EACH_FLAG(TEST_T_GTEST_DEFINE_FLAG_)
#undef TEST_T_GTEST_DEFINE_FLAG_

namespace {

// test_t's options: the short and long words, and how a value follows
// (none; in the next word unless it begins with '-'; in the next word).
enum class Value { none, unless_dash, always };
struct Option {
    const char *short_word;
    const char *long_word;
    Value value;
};
constexpr Option test_t_options[] = {
    {"-h", "--help", Value::none},          {"-p", "--parallel", Value::unless_dash},
    {"-t", "--time", Value::unless_dash},   {"-u", "--unicolour", Value::none},
    {"-o", "--ordered", Value::none},       {"-r", "--remove", Value::none},
    {"-s", "--savelog", Value::unless_dash}, {"-w", "--width", Value::unless_dash},
    {"-l", "--list", Value::none},          {"-f", "--filter", Value::unless_dash},
    {"-e", "--exit-status", Value::none},   {"-j", "--junit", Value::unless_dash},
    {"-q", "--quiet", Value::none},         {nullptr, "--timeout", Value::always},
    {nullptr, "--isolate", Value::none},    {nullptr, "--run-disabled", Value::none},
    {nullptr, "--shuffle", Value::none},    {nullptr, "--seed", Value::always},
    {nullptr, "--repeat", Value::always},   {nullptr, "--until-fail", Value::none},
    {nullptr, "--fail-fast", Value::none},  {nullptr, "--shard", Value::always},
    {nullptr, "--tap", Value::none},        {nullptr, "--color", Value::always},
};

// The words that InitGoogleTest took for test_t, and the program's name.
std::vector<std::string> *taken = nullptr;
std::string *program = nullptr;

bool word_is(const char *arg, const char *word, bool &with_value) {
    if (word == nullptr) return false;
    const size_t size = strlen(word);
    if (strncmp(arg, word, size) != 0) return false;
    if (arg[size] == '\0') {
        with_value = false;
        return true;
    }
    if (arg[size] == '=') {
        with_value = true;
        return true;
    }
    return false;
}

// How many words test_t's option at argv[i] takes (0: not one of them).
int test_t_option_words(int argc, char **argv, int i) {
    for (const Option &option : test_t_options) {
        bool with_value = false;
        if (!word_is(argv[i], option.short_word, with_value) &&
            !word_is(argv[i], option.long_word, with_value))
            continue;
        if (with_value || option.value == Value::none || i + 1 >= argc) return 1;
        if (option.value == Value::unless_dash && argv[i + 1][0] == '-') return 1;
        return 2;
    }
    return 0;
}

bool is_true(const std::string &text) {
    return !(text == "0" || text == "f" || text == "F" || text == "false" || text == "FALSE");
}

void set_flag(bool &flag, const std::string &text) { flag = is_true(text); }
void set_flag(std::string &flag, const std::string &text) { flag = text; }
void set_flag(int32_t &flag, const std::string &text) {
    flag = static_cast<int32_t>(strtol(text.c_str(), nullptr, 10));
}

// A GoogleTest flag (--gtest_name, --gtest_name=value, with one or two
// dashes); false when the word is none of them.
bool read_flag(const char *arg) {
    const char *name = nullptr;
    if (strncmp(arg, "--gtest_", 8) == 0)
        name = arg + 8;
    else if (strncmp(arg, "-gtest_", 7) == 0)
        name = arg + 7;
    else
        return false;
    const char *equal = strchr(name, '=');
    const std::string key = equal != nullptr ? std::string(name, equal) : std::string(name);
    const bool valued = equal != nullptr;
    const std::string value = valued ? std::string(equal + 1) : std::string();
#define TEST_T_GTEST_READ_FLAG_(type, flag, initial)                            \
    if (key == #flag) {                                                         \
        if (std::is_same_v<type, bool> && !valued)                             \
            set_flag(FLAGS_gtest_##flag, "1");                                 \
        else if (valued)                                                       \
            set_flag(FLAGS_gtest_##flag, value);                               \
        else                                                                   \
            return false;                                                      \
        return true;                                                           \
    }
    TEST_T_GTEST_FOR_EACH_FLAG(TEST_T_GTEST_READ_FLAG_)
#undef TEST_T_GTEST_READ_FLAG_
    return false;
}

// GTEST_<FLAG> in the environment sets the flag's default.
void read_environment() {
#define TEST_T_GTEST_ENV_FLAG_(type, flag, initial)                   \
    {                                                                 \
        std::string variable = "GTEST_" #flag;                        \
        for (char &c : variable) c = static_cast<char>(toupper(c));   \
        if (const char *value = getenv(variable.c_str()))             \
            set_flag(FLAGS_gtest_##flag, value);                      \
    }
    TEST_T_GTEST_FOR_EACH_FLAG(TEST_T_GTEST_ENV_FLAG_)
#undef TEST_T_GTEST_ENV_FLAG_
}

// The flags that differ from their defaults, in GoogleTest's spelling,
// which test_t's command line reads (as GoogleTest's list and report
// formats, its filter over the tests' Suite.Name names); and the
// sharding variables.
void add_flag_options(std::vector<std::string> &args) {
    auto add = [&](const char *name, const std::string &value) {
        args.push_back(std::string("--gtest_") + name + "=" + value);
    };
    if (FLAGS_gtest_filter != "*" && !FLAGS_gtest_filter.empty()) add("filter", FLAGS_gtest_filter);
    if (FLAGS_gtest_list_tests) add("list_tests", "1");
    if (FLAGS_gtest_also_run_disabled_tests) add("also_run_disabled_tests", "1");
    if (FLAGS_gtest_shuffle) add("shuffle", "1");
    if (FLAGS_gtest_random_seed != 0) add("random_seed", std::to_string(FLAGS_gtest_random_seed));
    if (FLAGS_gtest_repeat != 1) add("repeat", std::to_string(FLAGS_gtest_repeat));
    if (FLAGS_gtest_fail_fast) add("fail_fast", "1");
    if (FLAGS_gtest_brief) add("brief", "1");
    if (FLAGS_gtest_color != "auto") add("color", FLAGS_gtest_color);
    if (!FLAGS_gtest_output.empty()) add("output", FLAGS_gtest_output);
    const char *total = getenv("GTEST_TOTAL_SHARDS");
    const char *index = getenv("GTEST_SHARD_INDEX");
    if (total != nullptr && index != nullptr && *total != '\0' && *index != '\0')
        args.push_back(std::string("--shard=") + index + "/" + total);
}

void init(int *argc, char **argv) {
    if (taken == nullptr) taken = new std::vector<std::string>;
    if (program == nullptr) program = new std::string;
    read_environment();
    if (argc == nullptr || argv == nullptr || *argc <= 0) return;
    if (argv[0] != nullptr) *program = argv[0];
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (read_flag(argv[i])) continue;
        if (const int words = test_t_option_words(*argc, argv, i)) {
            for (int k = 0; k < words; ++k) taken->push_back(argv[i + k]);
            i += words - 1;
            continue;
        }
        argv[kept++] = argv[i];
    }
    argv[kept] = nullptr;
    *argc = kept;
}

}  // namespace

void InitGoogleTest(int *argc, char **argv) { init(argc, argv); }

void InitGoogleTest(int *argc, wchar_t **argv) {
    // Wide arguments: the flags are read from their narrow copies.
    std::vector<std::string> narrow;
    for (int i = 0; argc != nullptr && i < *argc; ++i) {
        std::string text;
        for (const wchar_t *c = argv[i]; *c != L'\0'; ++c) text += static_cast<char>(*c);
        narrow.push_back(text);
    }
    std::vector<char *> pointers;
    for (std::string &text : narrow) pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    int count = static_cast<int>(narrow.size());
    init(&count, pointers.data());
}

void InitGoogleTest() {
    int argc = 0;
    init(&argc, nullptr);
}

namespace {
std::vector<Environment *> *environments = nullptr;
}

Environment *AddGlobalTestEnvironment(Environment *env) {
    if (env == nullptr) return nullptr;
    if (environments == nullptr) environments = new std::vector<Environment *>;
    environments->push_back(env);
    return env;
}

namespace internal {

int RunAllTests() {
    if (taken == nullptr) InitGoogleTest();
    AppendTestsToRun();
    std::vector<std::string> args;
    args.push_back(!program->empty() ? *program : std::string("gtest_program"));
    add_flag_options(args);
    args.insert(args.end(), taken->begin(), taken->end());
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    const bool listing = FLAGS_gtest_list_tests;
    if (environments != nullptr && !listing)
        for (Environment *env : *environments) env->SetUp();
    // The ready main's reading and report: colour only on a terminal, no pass
    // line for a passing check (GoogleTest's programs print none either).
    const int status = test_t_main(static_cast<int>(args.size()), argv.data());
    TearDownLeftSuites();
    if (environments != nullptr && !listing)
        for (size_t i = environments->size(); i-- > 0;) (*environments)[i]->TearDown();
    // test_t's 77 (every test skipped) is a success here, as in GoogleTest.
    return status == 0 || status == 77 ? 0 : 1;
}

}  // namespace internal
}  // namespace testing
