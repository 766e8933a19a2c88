// parse_options: argument lists and the settings they leave.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>
#include "test_t_api.h"
#include "test_t_names.h"

namespace {

// Every setting that parse_options writes, as values that compare.
struct Settings {
    bool help = false;
    bool wrong = false;
    bool ordered = false;
    bool unicolour = false;
    bool removelog = false;
    std::string savelog;  // empty: none
    int64_t parallel = 0;
    bool is_parallel = false;
    int64_t width = 80;
    bool is_width = false;
    std::string timeunit = "ms";
    bool progress = false;

    bool operator==(const Settings &o) const {
        return help == o.help && wrong == o.wrong && ordered == o.ordered &&
               unicolour == o.unicolour && removelog == o.removelog && savelog == o.savelog &&
               parallel == o.parallel && is_parallel == o.is_parallel && width == o.width &&
               is_width == o.is_width && timeunit == o.timeunit && progress == o.progress;
    }

    // Builders, so that a case names only what differs from the defaults.
    Settings &with_help() { help = true; return *this; }
    Settings &invalid() { help = wrong = true; return *this; }
    Settings &with_ordered() { ordered = true; return *this; }
    Settings &with_unicolour() { unicolour = true; return *this; }
    Settings &with_removelog() { removelog = true; return *this; }
    Settings &with_savelog(const char *s) { savelog = s; return *this; }
    Settings &with_parallel(int64_t n) { parallel = n; is_parallel = true; return *this; }
    Settings &with_width(int64_t w) { width = w; is_width = true; return *this; }
    Settings &with_timeunit(const char *t) { timeunit = t; return *this; }

    static Settings current() {
        Settings s;
        s.help = ::help;
        s.wrong = ::some_thing_wrong;
        s.ordered = ::ordered;
        s.unicolour = ::unicolour;
        s.removelog = ::removelog;
        s.savelog = ::savelog ? ::savelog : "";
        s.parallel = ::parallel_nb;
        s.is_parallel = ::is_parallel_nb;
        s.width = ::width;
        s.is_width = ::is_width;
        s.timeunit = ::timeunit ? ::timeunit : "(none)";
        s.progress = ::progress;
        return s;
    }
};

void PrintTo(const Settings &s, std::ostream *os) {
    *os << "{help " << s.help << ", wrong " << s.wrong << ", ordered " << s.ordered
        << ", unicolour " << s.unicolour << ", removelog " << s.removelog << ", savelog '"
        << s.savelog << "', parallel " << s.parallel << "/" << s.is_parallel << ", width "
        << s.width << "/" << s.is_width << ", timeunit '" << s.timeunit << "', progress "
        << s.progress << "}";
}

struct OptionsCase {
    std::vector<std::string> arguments;
    Settings expected;
};

void PrintTo(const OptionsCase &c, std::ostream *os) {
    *os << "check_program";
    for (const std::string &a : c.arguments) *os << " '" << a << "'";
}

Settings defaults() { return Settings(); }

class ParseOptions : public ::testing::TestWithParam<OptionsCase> {
protected:
    // The settings are process globals: put back the start-up values
    // before each case.
    void SetUp() override {
        help = some_thing_wrong = ordered = unicolour = removelog = false;
        savelog = nullptr;
        parallel_nb = 0;
        is_parallel_nb = false;
        width = 80;
        is_width = false;
        timeunit = default_timeunit;
        progress = false;
    }
    void TearDown() override { SetUp(); }
};

TEST_P(ParseOptions, LeavesTheSettings) {
    // The texts live in this vector for the whole case, as argv would.
    std::vector<std::string> storage = {"check_program"};
    storage.insert(storage.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    std::vector<char *> argv;
    for (std::string &s : storage) argv.push_back(&s[0]);
    argv.push_back(nullptr);

    parse_options(static_cast<int>(storage.size()), argv.data());
    EXPECT_EQ(Settings::current(), GetParam().expected);
}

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
