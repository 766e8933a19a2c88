/*
 * Turns the command line's settings and the environment into one run: which tests belong to it, in
 * what order, for how many rounds, and where its report goes. settle_run_control comes first,
 * because arrange_run_order reads the shard and seed it settles. start_rounds then records the
 * failure count, and next_round_due and stop_requested measure later failures against that record
 * in the shared `rounds`. After a stop, book_stop works out the tests left over and
 * tests_in_summary switches to the count of tests started. mark_run_started and mark_run_ended
 * bracket the run with marker files.
 */
#include "core/run_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "core/descriptors.h"
#include "core/filter.h"
#include "core/number.h"
#include "core/options.h"
#include "core/run_table.h"
#include "core/test_name.h"
#include "report/events.h"
#include "run/parallel/merge.h"
#include "run/parallel/state.h"

namespace test_t {

// The settings that run_control.h declares are defined with the others,
// beside the option table (options.cpp).
Rounds rounds;

namespace {

// An empty variable counts as unset, so TEST_TOTAL_SHARDS="" does not ask for shards.
const char *variable(const char *name) {
    const char *value = getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// A pair of shard variables: false (with a message) when only one is set
// or a value is no shard; `set` tells whether the pair is there.
bool read_shard_variables(const char *total_name, const char *index_name, uint64_t &index,
                          uint64_t &count, bool &set) {
    const char *total = variable(total_name);
    const char *at = variable(index_name);
    set = total != nullptr || at != nullptr;
    if (!set) return true;
    if (total == nullptr || at == nullptr) {
        fprintf(stderr, "test_t: %s is set without %s\n", total != nullptr ? total_name : index_name,
                total != nullptr ? index_name : total_name);
        return false;
    }
    // The zero check stands before the comparison with the index. With a total of 3 the indexes 0
    // to 2 pass and 3 is refused. `index` and `count` may already be written when this fails, so a
    // caller uses them only after a true result.
    if (!read_unsigned(total, count) || count == 0 || !read_unsigned(at, index) || index >= count) {
        fprintf(stderr, "test_t: %s=%s and %s=%s name no shard (0 <= index < total)\n", index_name,
                at, total_name, total);
        return false;
    }
    return true;
}

bool settle_shards() {
    uint64_t bazel_index = 0, bazel_count = 0, gtest_index = 0, gtest_count = 0;
    bool bazel = false, gtest = false;
    // Both pairs are read before either result is judged, so one start names the faults of both.
    const bool bazel_ok =
        read_shard_variables("TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX", bazel_index, bazel_count, bazel);
    const bool gtest_ok = read_shard_variables("GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX",
                                               gtest_index, gtest_count, gtest);
    // This test comes before the refusal, so bad variables cannot stop a run that has its shard
    // from the flag.
    if (shard_given) return true;  // the flag wins over the environment
    if (!bazel_ok || !gtest_ok) {
        refuse_value(nullptr);
        return false;
    }
    // Both pairs may be set as long as they agree; 1/4 beside 2/4 is refused rather than one pair
    // silently winning.
    if (bazel && gtest && (bazel_index != gtest_index || bazel_count != gtest_count)) {
        fprintf(stderr,
                "test_t: TEST_SHARD_INDEX/TEST_TOTAL_SHARDS (%lu/%lu) and "
                "GTEST_SHARD_INDEX/GTEST_TOTAL_SHARDS (%lu/%lu) name different shards\n",
                static_cast<unsigned long>(bazel_index), static_cast<unsigned long>(bazel_count),
                static_cast<unsigned long>(gtest_index), static_cast<unsigned long>(gtest_count));
        refuse_value(nullptr);
        return false;
    }
    if (bazel) {
        shard_index = bazel_index;
        shard_count = bazel_count;
    } else if (gtest) {
        shard_index = gtest_index;
        shard_count = gtest_count;
    }
    return true;
}

void settle_colour() {
    if (test_t_unicolour) return;  // -u always gives the plain report
    switch (colour_choice) {
        case ColourChoice::always: test_t_unicolour = false; break;
        case ColourChoice::never: test_t_unicolour = true; break;
        case ColourChoice::automatic: test_t_unicolour = !isatty(STDOUT_FILENO); break;
        // With no choice made the terminal is not asked: output into a pipe keeps its colours
        // unless NO_COLOR is set and not empty.
        case ColourChoice::unset: test_t_unicolour = variable("NO_COLOR") != nullptr; break;
    }
}

// A seed that differs from run to run when none is given.
uint64_t fresh_seed() {
    std::random_device device;
    const uint64_t high = device();
    return (high << 32 ^ device()) ^ static_cast<uint64_t>(time(nullptr)) ^
           static_cast<uint64_t>(getpid());
}

// splitmix64: the same sequence from the same seed on every platform.
uint64_t next_random(uint64_t &state) {
    // The caller's state moves on by a fixed step and the lines below only mix a copy, so the
    // sequence depends on nothing but the starting state.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A file name part: letters, digits, '.', '_' and '-' kept, others '_';
// a changed text gets its digest, so that two filters give two names.
std::string name_part(const char *text) {
    std::string part;
    bool changed = false;
    uint64_t digest = 1469598103934665603ull;
    for (const char *c = text; *c != '\0'; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        // The digest takes the original byte, not its replacement: "a*b" and "a?b" both become
        // "a_b" but end in different digests. A text that needed no replacement gets no digest.
        digest = (digest ^ u) * 1099511628211ull;
        const bool kept = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                          u == '.' || u == '_' || u == '-';
        part += kept ? static_cast<char>(u) : '_';
        changed = changed || !kept;
    }
    if (changed) {
        char hex[24];
        snprintf(hex, sizeof hex, "_%08lx", static_cast<unsigned long>(digest & 0xffffffffu));
        part += hex;
    }
    return part;
}


}  // namespace

// The remaining settings are settled even when the shards are refused; the caller learns of the
// refusal from the result alone.
bool settle_run_control() {
    const bool shards_ok = settle_shards();
    settle_colour();
    if (filter_patterns == nullptr) {
        // Bazel's --test_filter.
        if (const char *only = variable("TESTBRIDGE_TEST_ONLY"))
            filter_patterns = const_cast<char *>(only);
    }
    // The seed is drawn once here, not in arrange_run_order, so arranging the same selection again
    // gives the same order.
    if (shuffle && !seed_given) seed = fresh_seed();
    if (tap) quiet = false;
    // Both settings change what arrange_run_order makes of the order, so one arranged before this
    // point would no longer fit.
    if (shard_count != 0 || shuffle) invalidate_run_table();
    return shards_ok;
}

void make_folders(const std::string &folder) {
    // Goes from the top down, since mkdir makes one level at a time: "a/b/c" gives "a", "a/b",
    // "a/b/c". Starting at 1 skips the empty name before a leading slash. Results are ignored, as
    // a folder that exists already is a normal case.
    for (size_t at = 1; at <= folder.size(); ++at)
        if (at == folder.size() || folder[at] == '/') mkdir(folder.substr(0, at).c_str(), 0777);
}

void arrange_run_order(RunOrder &order, EntryTable &entries) {
    if (shard_count > 1) {
        size_t kept = 0;
        for (size_t k = 0; k < order.size(); ++k) {
            // Deals the tests out in turn: of 7 tests, shard 1 of 3 keeps positions 1 and 4.
            // `kept` never passes `k`, so compacting in place overwrites no position still to be
            // read.
            if (k % shard_count == shard_index)
                order[kept++] = order[k];
            else
                entries[order[k]].selected = false;
        }
        order.resize(kept);
    }
    // Shuffling follows the sharding, so the seed changes the order within a shard but not which
    // tests it holds. The size check also keeps size() - 1 from wrapping on an empty order.
    if (shuffle && order.size() > 1) {
        uint64_t state = seed;
        for (size_t k = order.size() - 1; k > 0; --k) {
            // Fisher-Yates from the end: position k swaps with one of 0 to k, itself included, and
            // is then final.
            const size_t j = static_cast<size_t>(next_random(state) % (k + 1));
            const size_t held = order[k];
            order[k] = order[j];
            order[j] = held;
        }
    }
}

void start_rounds() {
    rounds = Rounds{};
    // Failures counted before this run must neither stop it nor end its rounds, so later checks
    // compare with this value instead of zero.
    rounds.failed_before = test_t_count_fail_global;
}

bool next_round_due(uint64_t done, size_t size) {
    // The first round comes even for an empty selection; the next line then ends the run, or
    // endless repeating would spin without running a test.
    if (done == 0) return true;
    if (size == 0 || rounds.stopped) return false;
    if (gtest::repeat_forever) return true;
    // A negative `repeat` goes on until the failure count moves. A positive one counts: with 3,
    // rounds follow 0, 1 and 2 finished ones, but not 3.
    if (repeat < 0) return test_t_count_fail_global == rounds.failed_before;
    return done < static_cast<uint64_t>(repeat);
}

void begin_round(uint64_t number) {
    rounds.round = number;
    if (repeat != 1) emit_round_started(number, repeat);
}

bool stop_requested() {
    if (!fail_fast) return false;
    if (!parallel_run_active.load(std::memory_order_acquire))
        return test_t_count_fail_global != rounds.failed_before;
    // During a parallel run the count is read under its mutex; outside one the plain read above is
    // enough.
    pthread_mutex_lock(&test_t_mut_count_fail_global);
    const bool failed = test_t_count_fail_global != rounds.failed_before;
    pthread_mutex_unlock(&test_t_mut_count_fail_global);
    return failed;
}

void book_stop(size_t size) {
    // Without a fixed number of rounds the plan reaches to the end of the current one. With 10
    // tests and 14 started, `repeat` 3 leaves 30 - 14 = 16 not run, while -1 stopped in round 2
    // leaves 20 - 14 = 6.
    const uint64_t planned =
        static_cast<uint64_t>(size) * (repeat > 0 ? static_cast<uint64_t>(repeat) : rounds.round);
    rounds.stopped = true;
    rounds.not_run = planned > rounds.ran ? planned - rounds.ran : 0;
}

uint64_t tests_in_summary(uint64_t selected) {
    return repeat == 1 && !rounds.stopped ? selected : rounds.ran;
}

namespace {

// Creates the file, or updates its time when it is there.
bool touch(const char *path) {
    const int fd = open_private(path, O_WRONLY | O_CREAT);
    if (fd < 0) return false;
    // Opening an existing file does not change its time, so it is set explicitly. The close below
    // stands first in its condition, so the descriptor is released even when this failed.
    const bool updated = futimens(fd, nullptr) == 0;
    return close(fd) == 0 && updated;
}

}  // namespace

// A marker that cannot be written does not stop the run; it is reported and recorded in
// report_undelivered. The premature-exit file stays behind if the program dies before
// mark_run_ended, which is how Bazel notices an early exit.
void mark_run_started() {
    if (const char *premature = variable("TEST_PREMATURE_EXIT_FILE")) {
        if (!touch(premature)) {
            fprintf(stderr, "test_t: cannot create TEST_PREMATURE_EXIT_FILE '%s': %s\n", premature,
                    strerror(errno));
            report_undelivered = true;
        }
    }
    // Tells Bazel that the program reads its shard variables.
    if (const char *status = variable("TEST_SHARD_STATUS_FILE")) {
        if (!touch(status)) {
            fprintf(stderr, "test_t: cannot touch TEST_SHARD_STATUS_FILE '%s': %s\n", status,
                    strerror(errno));
            report_undelivered = true;
        }
    }
}

// Bazel's test runner sets both for every test it runs. It has no skip
// status (anything but 0 fails), so there a run whose tests all skipped
// passes; its XML still says skipped.
bool run_by_bazel() {
    return variable("TEST_TARGET") != nullptr && variable("TEST_SRCDIR") != nullptr;
}

void mark_run_ended() {
    if (const char *premature = variable("TEST_PREMATURE_EXIT_FILE")) {
        // A file that is already gone is as good as removed, so ENOENT is no error.
        if (remove(premature) != 0 && errno != ENOENT) {
            fprintf(stderr, "test_t: cannot remove TEST_PREMATURE_EXIT_FILE '%s': %s\n", premature,
                    strerror(errno));
            report_undelivered = true;
        }
    }
}

// The given path wins over the variable, and one without a final slash is returned untouched. For
// a folder the result points into a static string, so it holds until the next call that builds a
// name.
const char *junit_file(const char *path, const char *program) {
    if (path == nullptr) path = variable("XML_OUTPUT_FILE");
    if (path == nullptr) return nullptr;
    const size_t length = strlen(path);
    if (length == 0 || path[length - 1] != '/') return path;
    static std::string file;
    const std::string name = program_name(program);
    file = path;
    make_folders(file.substr(0, file.size() - 1));
    // A run of one test (CTest runs each discovered test so) is named
    // after the test, which keeps its name when others come and go.
    const Entry *only = nullptr;
    if (count_selected() == 1)
        for (size_t position : run_order()) only = &entry_at(position);
    if (only != nullptr) {
        // Program and test name go through name_part as one text, so a single digest covers both.
        // This name carries no filter or shard part.
        file += name_part((name + "." + qualified_name(*only)).c_str()) + ".xml";
        return file.c_str();
    }
    file += name_part(name.c_str());
    if (filter_patterns != nullptr) file += "-filter-" + name_part(filter_patterns);
    // For program "prog", filter "a*" and shard 1 of 3, the folder "out/" gives
    // "out/prog-filter-a__", eight hex digits, then "-shard-1-of-3.xml". Shards sharing a folder
    // thus do not overwrite one another's reports.
    if (shard_count != 0)
        file += "-shard-" + std::to_string(shard_index) + "-of-" + std::to_string(shard_count);
    file += ".xml";
    return file.c_str();
}

}  // namespace test_t
