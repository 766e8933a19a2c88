// The command line: one table of options, read leniently for
// run_all_tests_args and strictly for the ready mains, and the usage text
// written from the same table.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/options.h"

#include "core/number.h"
#include "core/run_control.h"
#include "survive/survive.h"
#include "test_t_api.h"

#ifndef TEST_T_VERSION
#define TEST_T_VERSION "unknown"
#endif

char *test_t_default_timeunit = const_cast<char *>("ms");
char *test_t_default_savelog = const_cast<char *>("log_all_tests");

// Every setting that a reading of the command line writes, with its value
// at start-up: the settings are defined from it, and reset_settings puts
// them back to it.
#define TEST_T_SETTINGS(X)                                    \
    X(bool, test_t_help, false)                               \
    X(bool, test_t_some_thing_wrong, false)                   \
    X(bool, test_t_ordered, false)                            \
    X(bool, test_t_unicolour, false)                          \
    X(bool, test_t_removelog, false)                          \
    X(char *, test_t_savelog, nullptr)                        \
    X(int64_t, test_t_parallel_nb, 0)                         \
    X(bool, test_t_is_parallel_nb, false)                     \
    X(int64_t, test_t_width, 80)                              \
    X(bool, test_t_is_width, false)                           \
    X(char *, test_t_timeunit, test_t_default_timeunit)       \
    X(bool, test_t_progress, false)                           \
    X(bool, test_t::list_tests, false)                        \
    X(char *, test_t::filter_patterns, nullptr)               \
    X(bool, test_t::exit_status, false)                       \
    X(char *, test_t::junit_path, nullptr)                    \
    X(bool, test_t::run_disabled, false)                      \
    X(bool, test_t::pass_lines, true)                         \
    X(bool, test_t::log_files, true)                          \
    X(bool, test_t::gtest::given, false)                      \
    X(bool, test_t::gtest::list, false)                       \
    X(const char *, test_t::gtest::filter, nullptr)           \
    X(const char *, test_t::gtest::output, nullptr)           \
    X(bool, test_t::gtest::repeat_forever, false)             \
    X(bool, test_t::shuffle, false)                           \
    X(uint64_t, test_t::seed, 0)                              \
    X(bool, test_t::seed_given, false)                        \
    X(int64_t, test_t::repeat, 1)                             \
    X(bool, test_t::fail_fast, false)                         \
    X(bool, test_t::quiet, false)                             \
    X(bool, test_t::tap, false)                               \
    X(uint64_t, test_t::shard_index, 0)                       \
    X(uint64_t, test_t::shard_count, 0)                       \
    X(bool, test_t::shard_given, false)                       \
    X(test_t::ColourChoice, test_t::colour_choice, test_t::ColourChoice::unset) \
    X(bool, test_t::survive::isolate, false)                  \
    X(double, test_t::survive::timeout_seconds, 0)            \
    X(const char *, test_t::survive::timeout_text, nullptr)

#define TEST_T_DEFINE_SETTING(type, name, start) type name = start;
TEST_T_SETTINGS(TEST_T_DEFINE_SETTING)
#undef TEST_T_DEFINE_SETTING

namespace test_t {

void reset_settings() {
#define TEST_T_RESET_SETTING(type, name, start) name = start;
    TEST_T_SETTINGS(TEST_T_RESET_SETTING)
#undef TEST_T_RESET_SETTING
}

namespace {

// argc/argv as last read, for the usage text of an invalid value found
// later.
int saved_argc = 0;
char **saved_argv = nullptr;
bool refused = false;
bool verbose = false;
bool version = false;

// ---- the table ----

// Where an option's value stands.
enum class Form : unsigned char {
    flag,   // none
    count,  // the count rule: the number in the word, else the next argument
    text,   // the text rule: the rest after "=", else the next argument
    gtest_flag,   // GoogleTest's boolean: "--gtest_x", "--gtest_x=0|1"
    gtest_value,  // GoogleTest's valued flag: "--gtest_x=VALUE"
};

// What an invalid or missing value does to a lenient reading (a strict
// reading names every fault on standard error and stops).
enum class Fault : unsigned char {
    ends,    // the usage text, "invalid argument" and the end of the program
    show_usage,  // the usage text, and the run goes on
    refuse,  // named on standard error, the usage text, no test runs
};

// Which mains know the option.
enum class Scope : unsigned char { every_main, ready_mains };

struct Given {
    const char *text;  // the value, or null when it is missing or a flag's
    int64_t number;    // the count rule's reading (count options)
    bool in_word;      // the value stood in the option's own word
    bool strict;
};

// Takes the value; null when it is taken, else why it is refused.
using Setter = const char *(*)(const Given &);

struct Option {
    char letter;             // read by this letter in a lenient reading, or 0
    const char *short_word;  // "-l", or null
    const char *long_word;
    Form form;
    Fault fault;
    Scope scope;
    Setter set;
    const char *variable;  // the GTEST_ variable that acts as it, or null
    const char *entry;     // its usage entry, or null
};

constexpr const char *needed = "a value is needed";

// GoogleTest's booleans: "0", "f", "F" (and words beginning so) are false.
bool gtest_truth(const char *text) {
    return text == nullptr || !(text[0] == '0' || text[0] == 'f' || text[0] == 'F');
}

// The widest bar: a wider one is no bar a terminal can show, and its
// redraws would write that many bytes on each change of test.
constexpr int64_t max_width = 100000;

const char *set_help(const Given &) { return test_t_help = true, nullptr; }
const char *set_ordered(const Given &) { return test_t_ordered = true, nullptr; }
const char *set_removelog(const Given &) { return test_t_removelog = true, nullptr; }
const char *set_unicolour(const Given &) { return test_t_unicolour = true, nullptr; }
const char *set_list(const Given &) { return list_tests = true, nullptr; }
const char *set_exit_status(const Given &) { return exit_status = true, nullptr; }
const char *set_isolate(const Given &) { return survive::isolate = true, nullptr; }
const char *set_run_disabled(const Given &) { return run_disabled = true, nullptr; }
const char *set_shuffle(const Given &) { return shuffle = true, nullptr; }
const char *set_until_fail(const Given &) { return repeat = -1, nullptr; }
const char *set_fail_fast(const Given &) { return fail_fast = true, nullptr; }
const char *set_quiet(const Given &) { return quiet = true, nullptr; }
const char *set_tap(const Given &) { return tap = true, nullptr; }
const char *set_verbose(const Given &) { return verbose = true, nullptr; }
const char *set_version(const Given &) { return version = true, nullptr; }

const char *set_parallel(const Given &g) {
    test_t_is_parallel_nb = true;
    const bool valid = g.number >= 1;
    test_t_parallel_nb = valid ? g.number : 1;
    return valid ? nullptr : "the number of threads is a whole number from 1";
}

const char *set_width(const Given &g) {
    test_t_is_width = true;
    const bool valid = (g.number >= 1 || (g.in_word && g.number == 0)) && g.number <= max_width;
    test_t_width = valid ? g.number : 1;
    return valid ? nullptr : "the width is a whole number from 1 to 100000";
}

// The texts keep pointing into the arguments, which live as long as the
// process.
const char *set_savelog(const Given &g) { return test_t_savelog = const_cast<char *>(g.text), nullptr; }
const char *set_filter(const Given &g) {
    return filter_patterns = const_cast<char *>(g.text), nullptr;
}
const char *set_junit(const Given &g) { return junit_path = const_cast<char *>(g.text), nullptr; }

const char *set_timeunit(const Given &g) {
    // Only the first letter counts; the strict reading takes only the
    // units the usage text names.
    if (g.strict && g.text[0] != 'm' && g.text[0] != 's' && g.text[0] != 'n')
        return "the unit is ms, s (second) or ns (nanosecond)";
    test_t_timeunit = const_cast<char *>(g.text);
    return nullptr;
}

// A positive, finite decimal number of seconds, the whole text.
const char *set_timeout(const Given &g) {
    constexpr const char *why = "a positive number of seconds is expected";
    survive::timeout_seconds = 0;
    for (const char *c = g.text; *c != '\0'; ++c)
        if (!((*c >= '0' && *c <= '9') || *c == '.')) return why;
    char *end = nullptr;
    const double value = strtod(g.text, &end);
    if (end == g.text || *end != '\0' || !std::isfinite(value) || value <= 0 || value > 1e9)
        return why;
    survive::timeout_seconds = value;
    survive::timeout_text = g.text;
    return nullptr;
}

const char *set_rounds(const char *text, bool forever) {
    uint64_t given = 0;
    gtest::repeat_forever = false;
    if (strcmp(text, "-1") == 0) {
        repeat = -1;
        gtest::repeat_forever = forever;
    } else if (read_unsigned(text, given) && given >= 1 && given <= static_cast<uint64_t>(INT64_MAX)) {
        repeat = static_cast<int64_t>(given);
    } else {
        return forever ? "the number of rounds is a whole number from 1, or -1 (forever)"
                       : "the number of rounds is a whole number from 1, or -1 (until a round "
                         "fails)";
    }
    return nullptr;
}

const char *set_repeat(const Given &g) { return set_rounds(g.text, false); }

const char *set_seed(const Given &g) {
    if (!read_unsigned(g.text, seed)) return "the seed is a whole number from 0 to 18446744073709551615";
    seed_given = true;
    shuffle = true;
    return nullptr;
}

const char *set_shard(const Given &g) {
    const char *slash = strchr(g.text, '/');
    uint64_t index = 0, count = 0;
    if (slash == nullptr || !read_unsigned(g.text, slash, index) || !read_unsigned(slash + 1, count) ||
        count == 0 || index >= count)
        return "the shard is I/N with 0 <= I < N";
    shard_index = index;
    shard_count = count;
    shard_given = true;
    return nullptr;
}

const char *set_colour(const Given &g) {
    if (strcmp(g.text, "always") == 0)
        colour_choice = ColourChoice::always;
    else if (strcmp(g.text, "never") == 0)
        colour_choice = ColourChoice::never;
    else if (strcmp(g.text, "auto") == 0)
        colour_choice = ColourChoice::automatic;
    else
        return "the choices are always, never and auto";
    return nullptr;
}

// GoogleTest's flags, each as its counterpart.
const char *set_gtest_list(const Given &g) { return gtest::list = gtest_truth(g.text), nullptr; }
const char *set_gtest_filter(const Given &g) { return gtest::filter = g.text, nullptr; }
const char *set_gtest_disabled(const Given &g) { return run_disabled = gtest_truth(g.text), nullptr; }
const char *set_gtest_repeat(const Given &g) { return set_rounds(g.text, true); }
const char *set_gtest_shuffle(const Given &g) { return shuffle = gtest_truth(g.text), nullptr; }
const char *set_gtest_fail_fast(const Given &g) { return fail_fast = gtest_truth(g.text), nullptr; }
const char *set_gtest_brief(const Given &g) { return quiet = gtest_truth(g.text), nullptr; }

const char *set_gtest_output(const Given &g) {
    const bool xml = strncmp(g.text, "xml", 3) == 0 && (g.text[3] == '\0' || g.text[3] == ':');
    const bool json = strncmp(g.text, "json", 4) == 0 && (g.text[4] == '\0' || g.text[4] == ':');
    if (!xml && !json) return "the output is xml[:PATH] or json[:PATH]";
    gtest::output = g.text;
    return nullptr;
}

// 0 asks for a seed of the run's own, as without the flag; it orders the
// run only with --gtest_shuffle.
const char *set_gtest_seed(const Given &g) {
    uint64_t value = 0;
    if (!read_unsigned(g.text, value)) return "the seed is a whole number from 0";
    if (value != 0) {
        seed = value;
        seed_given = true;
    }
    return nullptr;
}

const char *set_gtest_colour(const Given &g) {
    static const char *const yes[] = {"yes", "true", "t", "1"};
    static const char *const no[] = {"no", "false", "f", "0"};
    for (const char *word : yes)
        if (strcasecmp(g.text, word) == 0) return colour_choice = ColourChoice::always, nullptr;
    for (const char *word : no)
        if (strcasecmp(g.text, word) == 0) return colour_choice = ColourChoice::never, nullptr;
    if (strcasecmp(g.text, "auto") == 0) return colour_choice = ColourChoice::automatic, nullptr;
    return "the choices are yes, no and auto";
}

constexpr Fault no_value = Fault::show_usage;  // a flag has no value to refuse

// Every option, once: the usage text lists them in this order.
constexpr Option options[] = {
    {'h', "-h", "--help", Form::flag, no_value, Scope::every_main, set_help, nullptr,
     "\t -h, --help \n\t\tprint help, options variables\n"},
    {'p', "-p", "--parallel", Form::count, Fault::ends, Scope::every_main, set_parallel, nullptr,
     "\t -p <NB>, --parallel <NB>, -p=<NB>, --parallel=<NB>\n\t\tby default the program ran in sequantial all test, \n\t\tif this option is set, the program run tests on NB threads.\n\t\tEach thread pull up one test out the list of all test not yet executed,\n\t\tand execute it, until the list is empty \n"},
    {'t', "-t", "--time", Form::text, Fault::show_usage, Scope::every_main, set_timeunit, nullptr,
     "\t -t <unit>, --time <unit>, -t=<unit>, --time=<unit>  \n\t\tby default unit is millisecons ms, the other of unit are choices are second (or s), and nanosecond (or ns)\n\t\tex: -t ns or -t=nanosecond or --time=n to set nanosecond unit\n"},
    {'u', "-u", "--unicolour", Form::flag, no_value, Scope::every_main, set_unicolour, nullptr,
     "\t -u , --unicolour\n\t\tby default, the result is colored, if you choice this option, it prints with default color\n"},
    {'o', "-o", "--ordered", Form::flag, no_value, Scope::every_main, set_ordered, nullptr,
     "\t -o, --ordered\n\t\tthis option is usefull if you choose to use parallel tests,\n\t\tby default, each thread share the screen to print results,\n\t\tthis option create file to record log of each thread on file,\n\t\tand print on screen all results at the end of all tests\n"},
    {'r', "-r", "--remove", Form::flag, no_value, Scope::every_main, set_removelog, nullptr,
     "\t -r , --remove\n\t\tif the option ordered is choosen if parallel tests,\n\t\tthis option remove the file logs of each thread after all tests.\n"},
    {'s', "-s", "--savelog", Form::text, Fault::show_usage, Scope::every_main, set_savelog, nullptr,
     "\t -s <file>, --savelog <file>, -s=file, --savelog=file\n\t\tthis option save the global ordered result in 'file',\n\t\tthis option active the option -o or --ordered. \n"},
    {'w', "-w", "--width", Form::count, Fault::ends, Scope::every_main, set_width, nullptr,
     "\t -w <WID>, --width <WID>, -w=WID, --savelog=WID\n\t\tthis option change the width of the progress bar to WID,\n\t\tex: -w100, or --width=100 or -wi 100\n"},
    {0, "-l", "--list", Form::flag, no_value, Scope::every_main, set_list, nullptr,
     "\t -l, --list\n\t\tprint the number and the name of each test, one a line, and run nothing\n"},
    {0, "-f", "--filter", Form::text, Fault::show_usage, Scope::every_main, set_filter, nullptr,
     "\t -f <PATTERNS>, --filter <PATTERNS>, -f=<PATTERNS>, --filter=<PATTERNS>\n\t\trun only the tests whose name matches one of the globs (* and ?) separated by ':',\n\t\tand none of those after a '-'; a plain number selects the test of that number,\n\t\tex: -f 'io*:net*-net_slow*' or --filter=-slow*\n"},
    {0, "-e", "--exit-status", Form::flag, no_value, Scope::every_main, set_exit_status, nullptr,
     "\t -e, --exit-status\n\t\texit with status 1 when a test failed or the filter selected no test,\n\t\t2 on an invalid option value, 0 otherwise (without it the status is always 0)\n"},
    {0, "-j", "--junit", Form::text, Fault::show_usage, Scope::every_main, set_junit, nullptr,
     "\t -j <file>, --junit <file>, -j=<file>, --junit=<file>\n\t\talso write a JUnit XML report of the run to 'file'\n"},
    {0, nullptr, "--timeout", Form::text, Fault::refuse, Scope::every_main, set_timeout, nullptr,
     "\t --timeout <S>, --timeout=<S>\n\t\ta test that runs longer than S seconds (decimals allowed) fails as TIMEOUT;\n\t\twithout --isolate the run then ends with its report and a non-zero status\n"},
    {0, nullptr, "--isolate", Form::flag, no_value, Scope::every_main, set_isolate, nullptr,
     "\t --isolate\n\t\trun each test in a child process of its own: a crash, an exit or a timeout\n\t\tends that test only, and the run goes on\n"},
    {0, nullptr, "--run-disabled", Form::flag, no_value, Scope::every_main, set_run_disabled, nullptr,
     "\t --run-disabled\n\t\talso run the tests whose name begins with DISABLED_\n"},
    {0, nullptr, "--shuffle", Form::flag, no_value, Scope::every_main, set_shuffle, nullptr,
     "\t --shuffle\n\t\trun the selected tests in a random order, printed as '===== SEED <n>' after the header\n"},
    {0, nullptr, "--seed", Form::text, Fault::refuse, Scope::every_main, set_seed, nullptr,
     "\t --seed <N>, --seed=<N>\n\t\trun the selected tests in the order of seed N (implies --shuffle)\n"},
    {0, nullptr, "--repeat", Form::text, Fault::refuse, Scope::every_main, set_repeat, nullptr,
     "\t --repeat <N>, --repeat=<N>\n\t\trun the selection N times; -1 repeats until a round fails\n"},
    {0, nullptr, "--until-fail", Form::flag, no_value, Scope::every_main, set_until_fail, nullptr,
     "\t --until-fail\n\t\trepeat the selection until a round fails (as --repeat=-1)\n"},
    {0, nullptr, "--fail-fast", Form::flag, no_value, Scope::every_main, set_fail_fast, nullptr,
     "\t --fail-fast\n\t\tstart no test after the first failed test\n"},
    {0, "-q", "--quiet", Form::flag, no_value, Scope::every_main, set_quiet, nullptr,
     "\t -q, --quiet\n\t\tprint only the lines of failed tests, skips and the summary\n"},
    {0, nullptr, "--shard", Form::text, Fault::refuse, Scope::every_main, set_shard, nullptr,
     "\t --shard <I/N>, --shard=<I/N>\n\t\trun only the I-th of N shards of the selected tests (0 <= I < N)\n"},
    {0, nullptr, "--tap", Form::flag, no_value, Scope::every_main, set_tap, nullptr,
     "\t --tap\n\t\twrite the report as TAP version 13 on standard output\n"},
    {0, nullptr, "--color", Form::text, Fault::refuse, Scope::every_main, set_colour, nullptr,
     "\t --color <WHEN>, --color=<WHEN>\n\t\tcolour the report always, never or auto (when standard output is a terminal)\n"},
    // The ready mains' own.
    {0, "-v", "--verbose", Form::flag, no_value, Scope::ready_mains, set_verbose, nullptr,
     "\t -v, --verbose\n\t\tprint a line for every passing check too\n"},
    {0, nullptr, "--version", Form::flag, no_value, Scope::ready_mains, set_version, nullptr,
     "\t --version\n\t\tprint the version of test_t and run nothing\n"},
    // GoogleTest's command line, for the tools written for its programs.
    {0, nullptr, "--gtest_list_tests", Form::gtest_flag, Fault::refuse, Scope::every_main,
     set_gtest_list, nullptr,
     "\t --gtest_list_tests\n\t\tlist the tests as Suite.Name in GoogleTest's format, and run nothing\n"},
    {0, nullptr, "--gtest_filter", Form::gtest_value, Fault::refuse, Scope::every_main,
     set_gtest_filter, "GTEST_FILTER",
     "\t --gtest_filter=<POSITIVE>[-<NEGATIVE>]\n\t\trun only the tests whose Suite.Name matches (as -f, over those names)\n"},
    {0, nullptr, "--gtest_output", Form::gtest_value, Fault::refuse, Scope::every_main,
     set_gtest_output, "GTEST_OUTPUT",
     "\t --gtest_output=xml[:<PATH>], --gtest_output=json[:<PATH>]\n\t\talso write a GoogleTest-style report to PATH (a folder when it ends in '/')\n"},
    {0, nullptr, "--gtest_also_run_disabled_tests", Form::gtest_flag, Fault::refuse,
     Scope::every_main, set_gtest_disabled, "GTEST_ALSO_RUN_DISABLED_TESTS",
     "\t --gtest_also_run_disabled_tests\n\t\tas --run-disabled\n"},
    {0, nullptr, "--gtest_repeat", Form::gtest_value, Fault::refuse, Scope::every_main,
     set_gtest_repeat, "GTEST_REPEAT",
     "\t --gtest_repeat=<N>\n\t\trun the selection N times; -1 repeats forever\n"},
    {0, nullptr, "--gtest_shuffle", Form::gtest_flag, Fault::refuse, Scope::every_main,
     set_gtest_shuffle, "GTEST_SHUFFLE", "\t --gtest_shuffle\n\t\tas --shuffle\n"},
    {0, nullptr, "--gtest_random_seed", Form::gtest_value, Fault::refuse, Scope::every_main,
     set_gtest_seed, "GTEST_RANDOM_SEED",
     "\t --gtest_random_seed=<N>\n\t\tthe seed of --gtest_shuffle (0: a seed of the run's own)\n"},
    {0, nullptr, "--gtest_fail_fast", Form::gtest_flag, Fault::refuse, Scope::every_main,
     set_gtest_fail_fast, "GTEST_FAIL_FAST", "\t --gtest_fail_fast\n\t\tas --fail-fast\n"},
    {0, nullptr, "--gtest_brief", Form::gtest_flag, Fault::refuse, Scope::every_main,
     set_gtest_brief, "GTEST_BRIEF", "\t --gtest_brief=1\n\t\tas -q\n"},
    {0, nullptr, "--gtest_color", Form::gtest_value, Fault::refuse, Scope::every_main,
     set_gtest_colour, "GTEST_COLOR", "\t --gtest_color=yes|no|auto\n\t\tas --color\n"},
};

bool is_word(const char *arg, const char *word) { return word != nullptr && strcmp(arg, word) == 0; }

// `word` followed by "=" and whatever comes after.
bool is_word_with_value(const char *arg, const char *word) {
    if (word == nullptr) return false;
    const size_t n = strlen(word);
    return strncmp(arg, word, n) == 0 && arg[n] == '=';
}

bool is_gtest_word(const char *arg) { return strncmp(arg, "--gtest_", 8) == 0; }

// The option that `arg` spells in its exact words: the word itself, or,
// for a valued option, the word followed by "=" and the value (strictly
// also a count's letter followed by its number, "-p4", "-w100").
const Option *exact_option(const char *arg, Reading reading) {
    for (const Option &o : options) {
        if (o.scope == Scope::ready_mains && reading == Reading::lenient) continue;
        // The letter options are exact words only in a strict reading.
        if (o.letter != 0 && reading == Reading::lenient) continue;
        if (is_word(arg, o.short_word) || is_word(arg, o.long_word)) return &o;
        if (o.form == Form::flag) continue;
        if (is_word_with_value(arg, o.long_word)) return &o;
        if (o.form == Form::gtest_flag || o.form == Form::gtest_value) continue;
        if (is_word_with_value(arg, o.short_word)) return &o;
        if (reading == Reading::strict && o.form == Form::count && o.short_word != nullptr &&
            strncmp(arg, o.short_word, 2) == 0 && arg[2] != '\0')
            return &o;
    }
    return nullptr;
}

// The letter rule: the second character, or the third after "--".
const Option *letter_option(const char *arg) {
    const char letter = arg[1] == '-' ? arg[2] : arg[1];
    if (letter == '\0') return nullptr;
    for (const Option &o : options)
        if (o.letter == letter) return &o;
    return nullptr;
}

// The next argument as a value, when it exists and does not begin with
// "-" (a value that does is written after "="); it is consumed.
const char *next_value(int argc, char **argv, int &i) {
    if (i + 1 < argc && argv[i + 1] != nullptr && argv[i + 1][0] != '-') return argv[++i];
    return nullptr;
}

// The value's text in the option's own word, or null.
const char *value_in_word(const char *arg, const Option &o, Reading reading) {
    if (reading == Reading::lenient)
        return test_t_extract_string_after_equal_symbole_in_string(const_cast<char *>(arg));
    const char *equal = strchr(arg, '=');
    if (equal != nullptr) return equal[1] != '\0' ? equal + 1 : nullptr;
    // A count's letter and its number in one word.
    if (o.form == Form::count && arg[1] != '-' && arg[2] != '\0') return arg + 2;
    return nullptr;
}

// Reads the value of option `o` at argv[i], the next argument included.
Given read_value(int argc, char **argv, int &i, const Option &o, Reading reading) {
    const char *arg = argv[i];
    Given g{nullptr, -1, false, reading == Reading::strict};
    switch (o.form) {
        case Form::flag: break;
        case Form::gtest_flag:
        case Form::gtest_value: {
            const char *equal = strchr(arg, '=');
            g.text = equal != nullptr ? equal + 1 : nullptr;
            g.in_word = true;
            break;
        }
        case Form::count:
            if (reading == Reading::lenient) {
                // The number in the word (digits behind its last "="),
                // else in the next argument.
                g.number = test_t_extract_num_after_equal_symbole_in_string(arg);
                g.in_word = g.number != -1;
                if (!g.in_word) {
                    g.text = next_value(argc, argv, i);
                    if (g.text != nullptr) g.number = test_t_extract_num_after_equal_symbole_in_string(g.text);
                } else {
                    g.text = arg;
                }
                break;
            }
            [[fallthrough]];
        case Form::text:
            g.text = value_in_word(arg, o, reading);
            g.in_word = g.text != nullptr;
            if (g.text == nullptr) g.text = next_value(argc, argv, i);
            if (o.form == Form::count && g.text != nullptr) {
                uint64_t number = 0;
                g.number = read_unsigned(g.text, number) && number <= static_cast<uint64_t>(INT64_MAX)
                               ? static_cast<int64_t>(number)
                               : -2;
            }
            break;
    }
    return g;
}

// The option's name as the argument wrote it: its long word after "--",
// else its short one.
const char *name_as_given(const char *arg, const Option &o) {
    return (arg[1] == '-' || o.short_word == nullptr) ? o.long_word : o.short_word;
}

void say_invalid(const char *name, const char *value, const char *why) {
    fprintf(stderr, "test_t: invalid value '%s' for %s: %s\n", value != nullptr ? value : "", name,
            why);
}

// A missing or invalid value: returns false when the reading stops here.
bool fault(const Option &o, const char *name, const Given &g, const char *why, Reading reading) {
    if (reading == Reading::strict) {
        say_invalid(name, g.text, why);
        return false;
    }
    switch (o.fault) {
        case Fault::ends: test_t_help = test_t_some_thing_wrong = true; break;
        case Fault::show_usage: test_t_help = true; break;
        case Fault::refuse:
            say_invalid(name, g.text, why);
            test_t_help = true;
            refused = true;
            break;
    }
    return true;
}

// Takes option `o` at argv[i]; false when a strict reading stops.
bool take(int argc, char **argv, int &i, const Option &o, Reading reading) {
    const char *arg = argv[i];
    const Given g = read_value(argc, argv, i, o, reading);
    if (o.form == Form::gtest_flag || o.form == Form::gtest_value) gtest::given = true;
    const bool valued = o.form != Form::flag && o.form != Form::gtest_flag;
    const char *name = name_as_given(arg, o);
    if (valued && g.text == nullptr) {
        if (o.form == Form::count) o.set(g);  // an invalid count leaves 1
        return fault(o, name, g, needed, reading);
    }
    const char *why = o.set(g);
    return why == nullptr || fault(o, name, g, why, reading);
}

// The GTEST_ variables act as their flags; a flag given later wins.
bool read_variables(Reading reading) {
    for (const Option &o : options) {
        if (o.variable == nullptr) continue;
        const char *value = getenv(o.variable);
        if (value == nullptr || value[0] == '\0') continue;
        gtest::given = true;
        const Given g{value, -1, true, reading == Reading::strict};
        const char *why = o.set(g);
        if (why == nullptr) continue;
        fprintf(stderr, "test_t: invalid value '%s' for %s: %s\n", value, o.variable, why);
        if (reading == Reading::strict) return false;
        test_t_help = true;
        refused = true;
    }
    return true;
}

void say_unknown(const char *arg, const char *program) {
    if (arg[0] == '-')
        fprintf(stderr, "test_t: unknown option '%s'\n", arg);
    else
        fprintf(stderr, "test_t: unexpected argument '%s'\n", arg);
    fprintf(stderr, "test_t: '%s --help' lists the options\n", program);
}

}  // namespace

Outcome read_command_line(int argc, char **argv, Reading reading) {
    saved_argc = argc;
    saved_argv = argv;
    refused = false;
    verbose = version = false;
    const char *program = argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : "test_t";
    if (!read_variables(reading)) return Outcome::fault;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (arg == nullptr) continue;
        const Option *o = exact_option(arg, reading);
        if (o == nullptr && reading == Reading::lenient && arg[0] == '-' && !is_gtest_word(arg))
            o = letter_option(arg);
        if (o != nullptr) {
            if (!take(argc, argv, i, *o, reading)) return Outcome::fault;
            continue;
        }
        if (reading == Reading::strict) {
            say_unknown(arg, program);
            return Outcome::fault;
        }
        // Unknown letters, "-", "--" and other words are passed over; a
        // GoogleTest flag of no meaning here is named.
        if (is_gtest_word(arg)) fprintf(stderr, "test_t: unknown GoogleTest flag '%s' passed over\n", arg);
    }
    if (reading == Reading::lenient) return Outcome::run;
    if (test_t_help) return Outcome::help;
    if (version) return Outcome::version;
    // The ready mains: a passing check prints nothing, a parallel run
    // leaves log files only when asked for them, and the colour follows
    // the terminal unless an option or NO_COLOR says otherwise.
    pass_lines = verbose;
    log_files = test_t_ordered || test_t_savelog != nullptr;
    if (colour_choice == ColourChoice::unset) {
        const char *no_colour = getenv("NO_COLOR");
        colour_choice = no_colour != nullptr && no_colour[0] != '\0' ? ColourChoice::never
                                                                      : ColourChoice::automatic;
    }
    return Outcome::run;
}

bool value_refused() { return refused; }

void refuse_value(const char *line) {
    if (line != nullptr) fprintf(stderr, "%s\n", line);
    test_t_help = true;
    refused = true;
}

[[noreturn]] void reject_option_value() {
    test_t_help = true;
    test_t_some_thing_wrong = true;
    test_t_usage(saved_argc, saved_argv);
    exit(exit_status ? 2 : 0);  // usage ends the program itself; this only satisfies noreturn
}

void print_usage(const char *program, Reading reading) {
    printf("usage: %s [OPTIONS] [<ARGS>] \n\n  or : %s [OPTIONS]=[<ARGS>]\n\n", program, program);
    printf("%s\n", "OPTIONS");
    for (const Option &o : options) {
        const bool shown = o.scope == Scope::every_main && o.form != Form::gtest_flag &&
                           o.form != Form::gtest_value;
        if (o.entry != nullptr && (shown || reading == Reading::strict)) printf("%s\n", o.entry);
    }
}

void print_version() { printf("test_t %s\n", TEST_T_VERSION); }

}  // namespace test_t

void test_t_parse_options(int argc, char **argv) {
    test_t::read_command_line(argc, argv, test_t::Reading::lenient);
}

int64_t test_t_extract_num_after_equal_symbole_in_string(const char *text) {
    if (text == nullptr) return -1;
    test_t::BackwardNumber number;
    for (size_t i = strlen(text); i-- > 0;) {
        const char c = text[i];
        if (c == '=') return number.overflow ? -2 : number.sum;
        if (c >= '0' && c <= '9') number.add_digit(c);
    }
    if (number.overflow) return -2;
    return number.sum != 0 ? number.sum : -1;
}

char *test_t_extract_string_after_equal_symbole_in_string(char *text) {
    if (text == nullptr) return nullptr;
    const size_t length = strlen(text);
    for (size_t i = 0; i + 1 < length; ++i)
        if (text[i] == '=') return text + i + 1;
    return nullptr;
}

void test_t_usage(int argc, char **argv) {
    const char *name = argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : "check_program";
    test_t::print_usage(name, test_t::Reading::lenient);
    if (test_t_some_thing_wrong) {
        printf("invalid argument\n");
        exit(test_t::exit_status ? 2 : 0);
    }
}
