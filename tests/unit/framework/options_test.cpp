// The command line: argument lists, the settings they leave and the faults
// each reading names.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>
#include "test_t_api.h"
#include "test_t_names.h"

#include "core/options.h"
#include "core/run_control.h"
#include "survive/survive.h"

namespace {

// Every setting that parse_options writes, as values that compare.
struct Settings {
    // The initial values of these members are the expected start-up settings. The case without
    // arguments compares them with the globals after reset_settings, so a changed default in the
    // framework has to be changed here too.
    bool help = false;
    // Stands for some_thing_wrong. An invalid number sets it together with help, while a missing
    // text such as a lone "-t" sets help alone, so the two faults stay distinguishable.
    bool wrong = false;
    bool ordered = false;
    bool unicolour = false;
    bool removelog = false;
    std::string savelog;  // empty: none
    int64_t parallel = 0;
    // Kept apart from the count because the number alone does not tell whether the option was
    // given: an invalid "-p" leaves 1 with this flag set, no option leaves 0 with it clear.
    bool is_parallel = false;
    int64_t width = 80;
    // Tells a given width from the default one: "-w=0" must leave 0 with the flag set, and a
    // default run 80 with it clear.
    bool is_width = false;
    std::string timeunit = "ms";
    // No builder sets this one, so each command line in the table also checks that reading the
    // arguments leaves progress off.
    bool progress = false;

    // A new setting must be added here, in current() and in PrintTo as well as in the members.
    // Left out here, a wrong value would pass unnoticed; left out of PrintTo, a failure would show
    // two texts that look the same.
    bool operator==(const Settings &o) const {
        return help == o.help && wrong == o.wrong && ordered == o.ordered &&
               unicolour == o.unicolour && removelog == o.removelog && savelog == o.savelog &&
               parallel == o.parallel && is_parallel == o.is_parallel && width == o.width &&
               is_width == o.is_width && timeunit == o.timeunit && progress == o.progress;
    }

    // Builders, so that a case names only what differs from the defaults.
    Settings &with_help() { help = true; return *this; }
    // Sets the two flags only. The value that replaces a refused number is stated beside it, as in
    // with_parallel(1).invalid(), because a later valid option can change the number while the
    // flags stay set.
    Settings &invalid() { help = wrong = true; return *this; }
    Settings &with_ordered() { ordered = true; return *this; }
    Settings &with_unicolour() { unicolour = true; return *this; }
    Settings &with_removelog() { removelog = true; return *this; }
    Settings &with_savelog(const char *s) { savelog = s; return *this; }
    // Sets number and flag together, since every case that names a worker count, valid or refused,
    // expects the flag to be set.
    Settings &with_parallel(int64_t n) { parallel = n; is_parallel = true; return *this; }
    Settings &with_width(int64_t w) { width = w; is_width = true; return *this; }
    Settings &with_timeunit(const char *t) { timeunit = t; return *this; }

    // Takes a snapshot of the globals. The texts are copied into std::string, so the comparison is
    // by content and not by pointer, and the snapshot does not depend on how long the argument
    // texts live.
    static Settings current() {
        Settings s;
        // The leading "::" is needed: inside this static function a plain "help" would name the
        // member of Settings, which has no object here, and the line would not compile.
        s.help = ::help;
        s.wrong = ::some_thing_wrong;
        s.ordered = ::ordered;
        s.unicolour = ::unicolour;
        s.removelog = ::removelog;
        // A std::string must not be built from a null pointer, so an unset savelog is turned into
        // the empty text that the default member holds.
        s.savelog = ::savelog ? ::savelog : "";
        s.parallel = ::parallel_nb;
        s.is_parallel = ::is_parallel_nb;
        s.width = ::width;
        s.is_width = ::is_width;
        // A null unit becomes a text that no case expects, so it shows up as a readable mismatch
        // instead of a crash.
        s.timeunit = ::timeunit ? ::timeunit : "(none)";
        s.progress = ::progress;
        return s;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Settings. Numbers are printed with their flag behind a slash: "parallel 4/1" is a count of 4
// that was given, "width 80/0" the untouched default.
void PrintTo(const Settings &s, std::ostream *os) {
    *os << "{help " << s.help << ", wrong " << s.wrong << ", ordered " << s.ordered
        << ", unicolour " << s.unicolour << ", removelog " << s.removelog << ", savelog '"
        << s.savelog << "', parallel " << s.parallel << "/" << s.is_parallel << ", width "
        << s.width << "/" << s.is_width << ", timeunit '" << s.timeunit << "', progress "
        << s.progress << "}";
}

// One command line without its program name, which the test puts in front, and the complete
// settings it must leave.
struct OptionsCase {
    std::vector<std::string> arguments;
    Settings expected;
};

// The quotes show where each word begins and ends, so that {"-p", "4"} and a single word "-p 4"
// look different in a failure message.
void PrintTo(const OptionsCase &c, std::ostream *os) {
    *os << "check_program";
    for (const std::string &a : c.arguments) *os << " '" << a << "'";
}

// Returns a fresh object for each case. The builders return a reference to this temporary, which
// is valid only until the end of the full expression; the case copies the result before that.
Settings defaults() { return Settings(); }

using test_t::reset_settings;

class ParseOptions : public ::testing::TestWithParam<OptionsCase> {
protected:
    // The settings are process globals: put back the start-up values
    // before each case.
    void SetUp() override { reset_settings(); }
    // Text settings may point into the argument words, which belong to the test body and are gone
    // once it returns. Resetting here keeps such pointers from reaching the next test.
    void TearDown() override { reset_settings(); }
};

// Compares the whole set of settings and not just the one a case is about, so an option that also
// disturbs another setting fails its case.
TEST_P(ParseOptions, LeavesTheSettings) {
    // The texts live in this vector for the whole case, as argv would.
    std::vector<std::string> storage = {"check_program"};
    // All words must be in place before their addresses are taken below: a vector that grows may
    // move its strings and leave the pointers in argv dangling.
    storage.insert(storage.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    std::vector<char *> argv;
    // &s[0] gives a writable, null-terminated char pointer, as main receives it; c_str() would be
    // const and not fit argv.
    for (std::string &s : storage) argv.push_back(&s[0]);
    // C and C++ promise that argv[argc] is null. The count passed below comes from storage, so it
    // does not include this entry.
    argv.push_back(nullptr);

    parse_options(static_cast<int>(storage.size()), argv.data());
    EXPECT_EQ(Settings::current(), GetParam().expected);
}

// Where a number is looked for depends on its spelling. "-p0" has no "=" and its digits sum to 0,
// which counts as no number, so in {"-p0", "3"} the next word supplies 3. "-p=0" does state a 0,
// which is invalid for a worker count. For a width, "-w=0" is accepted, but {"-w", "0"} is refused
// and leaves 1. A following option is never used up as a value: {"-p", "-o"} is an invalid count
// and still turns ordered on.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ParseOptions,
    ::testing::Values(
        OptionsCase{{}, defaults()},
        // Worker counts.
        OptionsCase{{"-p4"}, defaults().with_parallel(4)},
        OptionsCase{{"-p=4"}, defaults().with_parallel(4)},
        OptionsCase{{"--parallel=4"}, defaults().with_parallel(4)},
        OptionsCase{{"-p", "4"}, defaults().with_parallel(4)},
        OptionsCase{{"--parallel", "4"}, defaults().with_parallel(4)},
        OptionsCase{{"-p=00000000000000000000004"}, defaults().with_parallel(4)},
        OptionsCase{{"-p0", "3"}, defaults().with_parallel(3)},
        OptionsCase{{"-p12x"}, defaults().with_parallel(12)},
        OptionsCase{{"-px", "5"}, defaults().with_parallel(5)},
        OptionsCase{{"-p", "2", "-p", "3"}, defaults().with_parallel(3)},
        OptionsCase{{"-p", "9223372036854775807"}, defaults().with_parallel(INT64_MAX)},
        // Invalid or missing counts: usage, "invalid argument", count 1.
        OptionsCase{{"-p"}, defaults().with_parallel(1).invalid()},
        OptionsCase{{"-p", "-o"}, defaults().with_parallel(1).invalid().with_ordered()},
        OptionsCase{{"-p", "abc"}, defaults().with_parallel(1).invalid()},
        OptionsCase{{"-p", "abc", "-u"}, defaults().with_parallel(1).invalid().with_unicolour()},
        OptionsCase{{"-p", "0"}, defaults().with_parallel(1).invalid()},
        OptionsCase{{"-p=0"}, defaults().with_parallel(1).invalid()},
        OptionsCase{{"-p=0", "-o"}, defaults().with_parallel(1).invalid().with_ordered()},
        OptionsCase{{"-p="}, defaults().with_parallel(1).invalid()},
        OptionsCase{{"--parallel=0"}, defaults().with_parallel(1).invalid()},
        OptionsCase{{"--parallel"}, defaults().with_parallel(1).invalid()},
        OptionsCase{{"-p", "99999999999999999999"}, defaults().with_parallel(1).invalid()},
        OptionsCase{{"-p=9223372036854775808"}, defaults().with_parallel(1).invalid()},
        // An invalid count stays invalid when a valid one follows.
        OptionsCase{{"-p", "0", "-p", "2"}, defaults().with_parallel(2).invalid()},
        // Widths: 0 is a width only when written in the word itself.
        OptionsCase{{"-w100"}, defaults().with_width(100)},
        OptionsCase{{"-w=100"}, defaults().with_width(100)},
        OptionsCase{{"--width=100"}, defaults().with_width(100)},
        OptionsCase{{"-w", "100"}, defaults().with_width(100)},
        OptionsCase{{"-w=0"}, defaults().with_width(0)},
        OptionsCase{{"-w", "0"}, defaults().with_width(1).invalid()},
        OptionsCase{{"-w"}, defaults().with_width(1).invalid()},
        OptionsCase{{"-w", "-u"}, defaults().with_width(1).invalid().with_unicolour()},
        OptionsCase{{"-w=99999999999999999999"}, defaults().with_width(1).invalid()},
        // The widest bar has 100000 cells, whatever the number of tests.
        OptionsCase{{"-w=100000"}, defaults().with_width(100000)},
        OptionsCase{{"-w", "100001"}, defaults().with_width(1).invalid()},
        OptionsCase{{"--width=100000000000"}, defaults().with_width(1).invalid()},
        // Time units: the text is kept as given.
        OptionsCase{{"-t", "ns"}, defaults().with_timeunit("ns")},
        OptionsCase{{"-t=nanosecond"}, defaults().with_timeunit("nanosecond")},
        OptionsCase{{"--time=n"}, defaults().with_timeunit("n")},
        OptionsCase{{"-t", "s"}, defaults().with_timeunit("s")},
        OptionsCase{{"--time=second"}, defaults().with_timeunit("second")},
        OptionsCase{{"--time", "S"}, defaults().with_timeunit("S")},
        OptionsCase{{"-t", "ns", "-t", "s"}, defaults().with_timeunit("s")},
        // A missing text: help only, the setting keeps its value.
        OptionsCase{{"-t"}, defaults().with_help()},
        OptionsCase{{"-t="}, defaults().with_help()},
        OptionsCase{{"-t", "-u"}, defaults().with_help().with_unicolour()},
        OptionsCase{{"-t", "s", "-t"}, defaults().with_timeunit("s").with_help()},
        // Save file.
        OptionsCase{{"-s=out.txt"}, defaults().with_savelog("out.txt")},
        OptionsCase{{"-s", "out.txt"}, defaults().with_savelog("out.txt")},
        OptionsCase{{"--savelog=out.txt"}, defaults().with_savelog("out.txt")},
        OptionsCase{{"-s=", "out.txt"}, defaults().with_savelog("out.txt")},
        OptionsCase{{"-s=a=b"}, defaults().with_savelog("a=b")},
        OptionsCase{{"-s"}, defaults().with_help()},
        OptionsCase{{"-s", "-o"}, defaults().with_help().with_ordered()},
        // Flags; the parallel run alone sets progress.
        OptionsCase{{"-o"}, defaults().with_ordered()},
        OptionsCase{{"--ordered"}, defaults().with_ordered()},
        OptionsCase{{"-r"}, defaults().with_removelog()},
        OptionsCase{{"--remove"}, defaults().with_removelog()},
        OptionsCase{{"-u"}, defaults().with_unicolour()},
        OptionsCase{{"-u", "-u"}, defaults().with_unicolour()},
        OptionsCase{{"--unicolour"}, defaults().with_unicolour()},
        OptionsCase{{"-h"}, defaults().with_help()},
        OptionsCase{{"--help"}, defaults().with_help()},
        OptionsCase{{"-hello"}, defaults().with_help()},
        OptionsCase{{"--hat"}, defaults().with_help()},
        // Words that name no option are passed over.
        OptionsCase{{"foo"}, defaults()},
        OptionsCase{{"-x"}, defaults()},
        OptionsCase{{"-"}, defaults()},
        OptionsCase{{"--"}, defaults()},
        OptionsCase{{"4", "out.txt", "--x"}, defaults()},
        // Everything at once.
        OptionsCase{{"-p", "4", "-o", "-r", "-s", "log.txt", "-u", "-t", "s", "-w", "10", "-h"},
                    defaults()
                        .with_parallel(4)
                        .with_ordered()
                        .with_removelog()
                        .with_savelog("log.txt")
                        .with_unicolour()
                        .with_timeunit("s")
                        .with_width(10)
                        .with_help()}));

}  // namespace

// ---- the strict reading of the ready mains, and what both readings share ----

namespace {


struct ReadResult {
    test_t::Outcome outcome;
    std::string error;  // standard error
};

// Reads `arguments` after a program name; the texts live as long as the
// returned storage.
ReadResult read(std::vector<std::string> &storage, test_t::Reading how) {
    // Changes the caller's vector, so each vector serves for one reading: a second one would find
    // "prog" among the arguments. The same name appears in the hint line that the strict cases
    // expect.
    storage.insert(storage.begin(), "prog");
    std::vector<char *> argv;
    for (std::string &s : storage) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    ::testing::internal::CaptureStderr();
    // The capture spans this call alone. GoogleTest allows one capture of standard error at a
    // time, so it must be ended by GetCapturedStderr, as the return statement does, before another
    // reading starts.
    const test_t::Outcome outcome =
        test_t::read_command_line(static_cast<int>(storage.size()), argv.data(), how);
    return ReadResult{outcome, ::testing::internal::GetCapturedStderr()};
}

// Checks the outcome and the messages only; the settings that a strict reading leaves are looked
// at in the BothReadings tests. An empty error text demands that nothing at all was written.
struct StrictCase {
    std::vector<std::string> arguments;
    test_t::Outcome outcome;
    std::string error;  // the whole of standard error
};

void PrintTo(const StrictCase &c, std::ostream *os) {
    *os << "prog";
    for (const std::string &a : c.arguments) *os << " '" << a << "'";
}

class StrictReading : public ::testing::TestWithParam<StrictCase> {
protected:
    void SetUp() override { reset_settings(); }
    void TearDown() override { reset_settings(); }
};

TEST_P(StrictReading, TakesOnlyTheDocumentedSpellings) {
    // A copy, because GetParam() is const and read() inserts the program name into the vector it
    // is given.
    std::vector<std::string> storage = GetParam().arguments;
    const ReadResult r = read(storage, test_t::Reading::strict);
    EXPECT_EQ(r.outcome, GetParam().outcome);
    EXPECT_EQ(r.error, GetParam().error);
    // A fault never leads to the usage text.
    if (r.outcome == test_t::Outcome::fault) {
        // The lenient reading sets this flag for an invalid number, along with help. The strict
        // one reports through its outcome instead, so the flag must still be clear after a fault.
        EXPECT_FALSE(some_thing_wrong);
    }
}

// Second line of the message for an unknown option or a stray argument; a missing or invalid value
// is reported without it. Cases wrap it in std::string because a literal and a char pointer cannot
// be joined with "+".
constexpr const char *hint = "test_t: 'prog --help' lists the options\n";
using test_t::Outcome;

// Several words here are taken differently by parse_options above: "-hello" and "--hat" ask for
// help there, "-x" is passed over, "-p12x" reads as 12 and the unit "S" is kept. The strict
// reading makes "-hello", "--hat", "-x", "--parallel=4x" and the unit "S" faults. Messages name
// the option as it was spelled, "-p" or "--parallel", and are compared to the last character, so a
// reworded message has to be changed here too.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, StrictReading,
    ::testing::Values(
        StrictCase{{}, Outcome::run, ""},
        StrictCase{{"-p", "4", "-o", "-r", "-s", "log", "-u", "-t", "s", "-w", "10"}, Outcome::run, ""},
        StrictCase{{"-p4", "-p=4", "--parallel=4", "--parallel", "4", "-w100", "-w=0"}, Outcome::run, ""},
        StrictCase{{"-l", "-e", "-q", "-v", "--verbose", "-f", "a*", "-j=x.xml", "--tap"}, Outcome::run, ""},
        StrictCase{{"--timeout=1.5", "--isolate", "--seed", "3", "--repeat=-1", "--shard=0/2",
                    "--color=never", "--fail-fast", "--until-fail", "--run-disabled"},
                   Outcome::run, ""},
        StrictCase{{"--gtest_filter=a.*-a.b", "--gtest_output=xml:r.xml", "--gtest_repeat=2",
                    "--gtest_shuffle", "--gtest_random_seed=5", "--gtest_fail_fast",
                    "--gtest_brief=1", "--gtest_color=no", "--gtest_also_run_disabled_tests"},
                   Outcome::run, ""},
        StrictCase{{"--help"}, Outcome::help, ""},
        StrictCase{{"-h", "-u"}, Outcome::help, ""},
        StrictCase{{"--version"}, Outcome::version, ""},
        // Unknown words and stray arguments.
        StrictCase{{"--jnuit=a.xml"}, Outcome::fault,
                   "test_t: unknown option '--jnuit=a.xml'\n" + std::string(hint)},
        StrictCase{{"--timout=2"}, Outcome::fault,
                   "test_t: unknown option '--timout=2'\n" + std::string(hint)},
        StrictCase{{"-x"}, Outcome::fault, "test_t: unknown option '-x'\n" + std::string(hint)},
        StrictCase{{"-hello"}, Outcome::fault, "test_t: unknown option '-hello'\n" + std::string(hint)},
        StrictCase{{"--hat"}, Outcome::fault, "test_t: unknown option '--hat'\n" + std::string(hint)},
        StrictCase{{"--shuffled"}, Outcome::fault,
                   "test_t: unknown option '--shuffled'\n" + std::string(hint)},
        StrictCase{{"-uo"}, Outcome::fault, "test_t: unknown option '-uo'\n" + std::string(hint)},
        StrictCase{{"--isolate=1"}, Outcome::fault,
                   "test_t: unknown option '--isolate=1'\n" + std::string(hint)},
        StrictCase{{"-"}, Outcome::fault, "test_t: unknown option '-'\n" + std::string(hint)},
        StrictCase{{"rb*"}, Outcome::fault, "test_t: unexpected argument 'rb*'\n" + std::string(hint)},
        StrictCase{{"--gtest_bogus=1"}, Outcome::fault,
                   "test_t: unknown option '--gtest_bogus=1'\n" + std::string(hint)},
        // Missing values: alike for every valued option.
        StrictCase{{"-p"}, Outcome::fault, "test_t: invalid value '' for -p: a value is needed\n"},
        StrictCase{{"-p", "-o"}, Outcome::fault, "test_t: invalid value '' for -p: a value is needed\n"},
        StrictCase{{"-j"}, Outcome::fault, "test_t: invalid value '' for -j: a value is needed\n"},
        StrictCase{{"-f", "-u"}, Outcome::fault, "test_t: invalid value '' for -f: a value is needed\n"},
        StrictCase{{"--savelog"}, Outcome::fault,
                   "test_t: invalid value '' for --savelog: a value is needed\n"},
        StrictCase{{"--timeout", "--isolate"}, Outcome::fault,
                   "test_t: invalid value '' for --timeout: a value is needed\n"},
        StrictCase{{"--seed", "--isolate"}, Outcome::fault,
                   "test_t: invalid value '' for --seed: a value is needed\n"},
        StrictCase{{"--gtest_filter"}, Outcome::fault,
                   "test_t: invalid value '' for --gtest_filter: a value is needed\n"},
        // Invalid values: named with the option, no usage text.
        StrictCase{{"-p", "0"}, Outcome::fault,
                   "test_t: invalid value '0' for -p: the number of threads is a whole number from 1\n"},
        StrictCase{{"--parallel=4x"}, Outcome::fault,
                   "test_t: invalid value '4x' for --parallel: the number of threads is a whole number "
                   "from 1\n"},
        StrictCase{{"-w", "0"}, Outcome::fault,
                   "test_t: invalid value '0' for -w: the width is a whole number from 1 to 100000\n"},
        StrictCase{{"-t", "S"}, Outcome::fault,
                   "test_t: invalid value 'S' for -t: the unit is ms, s (second) or ns (nanosecond)\n"},
        StrictCase{{"--timeout=0"}, Outcome::fault,
                   "test_t: invalid value '0' for --timeout: a positive number of seconds is expected\n"},
        StrictCase{{"--color=blue"}, Outcome::fault,
                   "test_t: invalid value 'blue' for --color: the choices are always, never and auto\n"},
        StrictCase{{"--gtest_output=html"}, Outcome::fault,
                   "test_t: invalid value 'html' for --gtest_output: the output is xml[:PATH] or "
                   "json[:PATH]\n"},
        StrictCase{{"--gtest_color=blue"}, Outcome::fault,
                   "test_t: invalid value 'blue' for --gtest_color: the choices are yes, no and auto\n"},
        // The first fault ends the reading.
        StrictCase{{"--repeat=0", "--bogus"}, Outcome::fault,
                   "test_t: invalid value '0' for --repeat: the number of rounds is a whole number from "
                   "1, or -1 (until a round fails)\n"}));

// These tests read several command lines in one body, and the fixture resets only before the first
// and after the last. Each further reading therefore needs its own reset_settings call.
class BothReadings : public ::testing::Test {
protected:
    void SetUp() override { reset_settings(); }
    void TearDown() override { reset_settings(); }
};

// A valued option followed by another option has no value, whichever it is;
// the option that follows is still read.
TEST_F(BothReadings, AMissingValueIsTheSameForEveryOption) {
    for (const char *option : {"--timeout", "--seed", "--repeat", "--shard", "--color"}) {
        // Without this, a flag such as help that an earlier option left set could satisfy the
        // checks for an option that no longer sets it.
        reset_settings();
        std::vector<std::string> storage = {option, "--isolate"};
        const ReadResult r = read(storage, test_t::Reading::lenient);
        // The lenient reading must word the fault exactly as the strict table does for "--timeout"
        // and "--seed".
        EXPECT_EQ(r.error, "test_t: invalid value '' for " + std::string(option) + ": a value is needed\n");
        EXPECT_TRUE(test_t::value_refused()) << option;
        EXPECT_TRUE(help) << option;
        // Differs from {"-p", "-o"} in the lenient table, where the missing count does set this
        // flag.
        EXPECT_FALSE(some_thing_wrong) << option;
        // Shows that "--isolate" was read as an option of its own and not swallowed as the missing
        // value.
        EXPECT_TRUE(test_t::survive::isolate) << option;
    }
}

TEST_F(BothReadings, TheReadyMainsDefaults) {
    // With no arguments the strict reading must leave pass lines and log files off; the test then
    // shows that words on the command line bring both back.
    std::vector<std::string> plain;
    EXPECT_EQ(read(plain, test_t::Reading::strict).outcome, test_t::Outcome::run);
    EXPECT_FALSE(test_t::pass_lines);
    EXPECT_FALSE(test_t::log_files);
    reset_settings();
    // The three words are checked together: after them both settings must be on, but the test does
    // not show which word turns on which.
    std::vector<std::string> asked = {"-v", "-p", "2", "-o"};
    EXPECT_EQ(read(asked, test_t::Reading::strict).outcome, test_t::Outcome::run);
    EXPECT_TRUE(test_t::pass_lines);
    EXPECT_TRUE(test_t::log_files);
    // The lenient reading keeps pass lines and log files, and knows no -v.
    reset_settings();
    // Strictly read, "--version" ends in Outcome::version. Here the outcome must be run, so the
    // word is passed over, and the pass lines are on without any help from "-v".
    std::vector<std::string> lenient = {"-v", "--version"};
    EXPECT_EQ(read(lenient, test_t::Reading::lenient).outcome, test_t::Outcome::run);
    EXPECT_TRUE(test_t::pass_lines);
    EXPECT_TRUE(test_t::log_files);
}

TEST_F(BothReadings, GoogleTestFlagsActAsTheirCounterparts) {
    std::vector<std::string> storage = {"--gtest_repeat=-1", "--gtest_shuffle", "--gtest_random_seed=9",
                                        "--gtest_brief=1", "--gtest_fail_fast",
                                        "--gtest_also_run_disabled_tests", "--gtest_color=yes",
                                        "--gtest_filter=p.a*", "--gtest_output=json:o/"};
    // The lenient reading is used, yet the flags must give no message: known GoogleTest flags are
    // accepted by both readings.
    const ReadResult r = read(storage, test_t::Reading::lenient);
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(test_t::gtest::given);
    EXPECT_EQ(test_t::repeat, -1);
    // The framework's own --repeat=-1 runs until a round fails, as its error message says. The
    // GoogleTest flag stores the same -1, so this extra flag is what tells the two apart.
    EXPECT_TRUE(test_t::gtest::repeat_forever);
    EXPECT_TRUE(test_t::shuffle);
    EXPECT_EQ(test_t::seed, 9u);
    EXPECT_TRUE(test_t::quiet);
    EXPECT_TRUE(test_t::fail_fast);
    EXPECT_TRUE(test_t::run_disabled);
    EXPECT_EQ(test_t::colour_choice, test_t::ColourChoice::always);
    // The settings are C strings, so STREQ compares their text; storage is still alive here,
    // should they point into it.
    EXPECT_STREQ(test_t::gtest::filter, "p.a*");
    // The value is kept whole, with its format prefix, and not yet split into format and path.
    EXPECT_STREQ(test_t::gtest::output, "json:o/");
    // A GoogleTest boolean given 0 is false; an unknown flag is named and
    // passed over by the lenient reading.
    reset_settings();
    std::vector<std::string> off = {"--gtest_shuffle=0", "--gtest_print_time=0"};
    const ReadResult o = read(off, test_t::Reading::lenient);
    EXPECT_FALSE(test_t::shuffle);
    // Only the unknown flag is named. In the strict table an unknown flag such as
    // "--gtest_bogus=1" is a fault and brings the hint line as well.
    EXPECT_EQ(o.error, "test_t: unknown GoogleTest flag '--gtest_print_time=0' passed over\n");
}

TEST_F(BothReadings, AFlagWinsOverItsVariable) {
    // The last argument 1 replaces a value that the environment may already hold, so the test does
    // not depend on the shell it is started from.
    setenv("GTEST_FILTER", "from.variable", 1);
    setenv("GTEST_REPEAT", "3", 1);
    std::vector<std::string> storage = {"--gtest_filter=from.flag"};
    read(storage, test_t::Reading::strict);
    // The variables belong to the whole process, so they are removed right after the reading,
    // before any check, and cannot influence a later one.
    unsetenv("GTEST_FILTER");
    unsetenv("GTEST_REPEAT");
    EXPECT_STREQ(test_t::gtest::filter, "from.flag");
    // Precedence is decided setting by setting: the filter flag beats GTEST_FILTER, while
    // GTEST_REPEAT, which has no flag against it, still counts.
    EXPECT_EQ(test_t::repeat, 3);
    // An invalid variable is a fault of the strict reading.
    reset_settings();
    setenv("GTEST_COLOR", "blue", 1);
    // No arguments at all, so the fault can come only from the variable.
    std::vector<std::string> none;
    const ReadResult r = read(none, test_t::Reading::strict);
    unsetenv("GTEST_COLOR");
    EXPECT_EQ(r.outcome, test_t::Outcome::fault);
    // The message names the variable and not --gtest_color, so that the user learns where the bad
    // value was set.
    EXPECT_EQ(r.error, "test_t: invalid value 'blue' for GTEST_COLOR: the choices are yes, no and auto\n");
}

}  // namespace
