// The command line: settings, their reading rules and the usage text.
#include <cstdlib>
#include <cstring>

#include "core/options.h"

#include "core/number.h"
#include "core/run_control.h"
#include "test_t_api.h"
#include "survive/survive.h"

bool test_t_help = false;
bool test_t_some_thing_wrong = false;
bool test_t_ordered = false;
bool test_t_unicolour = false;
bool test_t_removelog = false;
char *test_t_savelog = nullptr;
int64_t test_t_parallel_nb = 0;
bool test_t_is_parallel_nb = false;
int64_t test_t_width = 80;
bool test_t_is_width = false;
char *test_t_default_timeunit = const_cast<char *>("ms");
char *test_t_default_savelog = const_cast<char *>("log_all_tests");
char *test_t_timeunit = test_t_default_timeunit;
bool test_t_progress = false;

namespace test_t {

// argc/argv as given to parse_options, for the usage text of an invalid
// value found later.
static int saved_argc = 0;
static char **saved_argv = nullptr;
bool list_tests = false;
char *filter_patterns = nullptr;
bool exit_status = false;
char *junit_path = nullptr;
bool run_disabled = false;

[[noreturn]] void reject_option_value() {
    test_t_help = true;
    test_t_some_thing_wrong = true;
    test_t_usage(saved_argc, saved_argv);
    exit(exit_status ? 2 : 0);  // usage ends the program itself; this only satisfies noreturn
}

namespace {

bool starts_with_dash(const char *text) { return text[0] == '-'; }

// Count rule of -p and -w: the number in the word, else in the next
// argument (consumed when it does not begin with "-").
void read_count(int argc, char **argv, int &i, int64_t &setting, bool zero_in_word_ok) {
    int64_t value = test_t_extract_num_after_equal_symbole_in_string(argv[i]);
    bool valid = value >= 1 || (zero_in_word_ok && value == 0);
    if (!valid && value == -1 && i + 1 < argc && !starts_with_dash(argv[i + 1])) {
        ++i;
        value = test_t_extract_num_after_equal_symbole_in_string(argv[i]);
        valid = value >= 1;
    }
    if (valid) {
        setting = value;
    } else {
        test_t_help = true;
        test_t_some_thing_wrong = true;
        setting = 1;
    }
}

// Text rule of -s and -t: the rest after "=", else the next argument.
void read_text(int argc, char **argv, int &i, char *&setting) {
    char *rest = test_t_extract_string_after_equal_symbole_in_string(argv[i]);
    if (rest != nullptr && rest[0] != '\0') {
        setting = rest;
    } else if (i + 1 < argc && !starts_with_dash(argv[i + 1])) {
        setting = argv[++i];
    } else {
        test_t_help = true;
    }
}

// The options beyond the documented letters are taken only in their exact
// forms; any other word beginning with their letters is passed over.
bool is_flag(const char *arg, const char *short_form, const char *long_form) {
    return strcmp(arg, short_form) == 0 || strcmp(arg, long_form) == 0;
}

bool is_valued(const char *arg, const char *short_form, const char *long_form) {
    const size_t s = strlen(short_form);
    const size_t l = strlen(long_form);
    return is_flag(arg, short_form, long_form) ||
           (strncmp(arg, short_form, s) == 0 && arg[s] == '=') ||
           (strncmp(arg, long_form, l) == 0 && arg[l] == '=');
}

// The widest bar: a wider one is no bar a terminal can show, and its
// redraws would write that many bytes on each change of test.
constexpr int64_t max_width = 100000;

bool width_fits() { return test_t_width <= max_width; }

}  // namespace
}  // namespace test_t

void test_t_parse_options(int argc, char **argv) {
    test_t::saved_argc = argc;
    test_t::saved_argv = argv;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (arg == nullptr || arg[0] != '-') continue;
        // Exact words first: they are not read by their letter.
        if (strcmp(arg, "--run-disabled") == 0) {
            test_t::run_disabled = true;
            continue;
        }
        if (test_t::is_flag(arg, "-l", "--list")) {
            test_t::list_tests = true;
            continue;
        }
        if (test_t::is_flag(arg, "-e", "--exit-status")) {
            test_t::exit_status = true;
            continue;
        }
        if (test_t::is_valued(arg, "-f", "--filter")) {
            test_t::read_text(argc, argv, i, test_t::filter_patterns);
            continue;
        }
        if (test_t::is_valued(arg, "-j", "--junit")) {
            test_t::read_text(argc, argv, i, test_t::junit_path);
            continue;
        }
        // Crash survival: --timeout, --isolate.
        if (test_t::survive::parse_option(argc, argv, i)) continue;
        // Exact words first: they would otherwise read as -s, -r, -t or -u.
        if (test_t::parse_run_control(argc, argv, i)) continue;
        const char letter = arg[1] == '-' ? arg[2] : arg[1];
        switch (letter) {
            case 'h': test_t_help = true; break;
            case 'p':
                test_t_is_parallel_nb = true;
                test_t::read_count(argc, argv, i, test_t_parallel_nb, false);
                break;
            case 'w':
                test_t_is_width = true;
                test_t::read_count(argc, argv, i, test_t_width, true);
                if (!test_t::width_fits()) {
                    test_t_help = true;
                    test_t_some_thing_wrong = true;
                    test_t_width = 1;
                }
                break;
            case 's': test_t::read_text(argc, argv, i, test_t_savelog); break;
            case 't': test_t::read_text(argc, argv, i, test_t_timeunit); break;
            case 'o': test_t_ordered = true; break;
            case 'r': test_t_removelog = true; break;
            case 'u': test_t_unicolour = true; break;
            default: break;  // unknown letters, "-" and "--" are passed over
        }
    }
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
    printf("usage: %s [OPTIONS] [<ARGS>] \n\n  or : %s [OPTIONS]=[<ARGS>]\n\n", name, name);
    static const char *const entries[] = {
        "OPTIONS",
        "\t -h, --help \n\t\tprint help, options variables\n",
        "\t -p <NB>, --parallel <NB>, -p=<NB>, --parallel=<NB>\n\t\tby default the program ran in sequantial all test, \n\t\tif this option is set, the program run tests on NB threads.\n\t\tEach thread pull up one test out the list of all test not yet executed,\n\t\tand execute it, until the list is empty \n",
        "\t -t <unit>, --time <unit>, -t=<unit>, --time=<unit>  \n\t\tby default unit is millisecons ms, the other of unit are choices are second (or s), and nanosecond (or ns)\n\t\tex: -t ns or -t=nanosecond or --time=n to set nanosecond unit\n",
        "\t -u , --unicolour\n\t\tby default, the result is colored, if you choice this option, it prints with default color\n",
        "\t -o, --ordered\n\t\tthis option is usefull if you choose to use parallel tests,\n\t\tby default, each thread share the screen to print results,\n\t\tthis option create file to record log of each thread on file,\n\t\tand print on screen all results at the end of all tests\n",
        "\t -r , --remove\n\t\tif the option ordered is choosen if parallel tests,\n\t\tthis option remove the file logs of each thread after all tests.\n",
        "\t -s <file>, --savelog <file>, -s=file, --savelog=file\n\t\tthis option save the global ordered result in 'file',\n\t\tthis option active the option -o or --ordered. \n",
        "\t -w <WID>, --width <WID>, -w=WID, --savelog=WID\n\t\tthis option change the width of the progress bar to WID,\n\t\tex: -w100, or --width=100 or -wi 100\n",
        "\t -l, --list\n\t\tprint the number and the name of each test, one a line, and run nothing\n",
        "\t -f <PATTERNS>, --filter <PATTERNS>, -f=<PATTERNS>, --filter=<PATTERNS>\n\t\trun only the tests whose name matches one of the globs (* and ?) separated by ':',\n\t\tand none of those after a '-'; a plain number selects the test of that number,\n\t\tex: -f 'io*:net*-net_slow*' or --filter=-slow*\n",
        "\t -e, --exit-status\n\t\texit with status 1 when a test failed or the filter selected no test,\n\t\t2 on an invalid option value, 0 otherwise (without it the status is always 0)\n",
        "\t -j <file>, --junit <file>, -j=<file>, --junit=<file>\n\t\talso write a JUnit XML report of the run to 'file'\n",
        "\t --timeout <S>, --timeout=<S>\n\t\ta test that runs longer than S seconds (decimals allowed) fails as TIMEOUT;\n\t\twithout --isolate the run then ends with its report and a non-zero status\n",
        "\t --isolate\n\t\trun each test in a child process of its own: a crash, an exit or a timeout\n\t\tends that test only, and the run goes on\n",
        "\t --run-disabled\n\t\talso run the tests whose name begins with DISABLED_\n",
        "\t --shuffle\n\t\trun the selected tests in a random order, printed as '===== SEED <n>' after the header\n",
        "\t --seed <N>, --seed=<N>\n\t\trun the selected tests in the order of seed N (implies --shuffle)\n",
        "\t --repeat <N>, --repeat=<N>\n\t\trun the selection N times; -1 repeats until a round fails\n",
        "\t --until-fail\n\t\trepeat the selection until a round fails (as --repeat=-1)\n",
        "\t --fail-fast\n\t\tstart no test after the first failed test\n",
        "\t -q, --quiet\n\t\tprint only the lines of failed tests, skips and the summary\n",
        "\t --shard <I/N>, --shard=<I/N>\n\t\trun only the I-th of N shards of the selected tests (0 <= I < N)\n",
        "\t --tap\n\t\twrite the report as TAP version 13 on standard output\n",
        "\t --color <WHEN>, --color=<WHEN>\n\t\tcolour the report always, never or auto (when standard output is a terminal)\n",
    };
    for (const char *entry : entries) printf("%s\n", entry);
    if (test_t_some_thing_wrong) {
        printf("invalid argument\n");
        exit(test_t::exit_status ? 2 : 0);
    }
}
