// Run control: the order, the rounds, the stop after a failure, the
// shards, the quiet report, TAP, colour, and the variables by which CI
// systems and build engines hand a program its part of a run.
#ifndef TEST_T_CORE_RUN_CONTROL_H
#define TEST_T_CORE_RUN_CONTROL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/run_table.h"

namespace test_t {

extern bool shuffle;         // --shuffle, --seed
extern uint64_t seed;        // the order's seed once the command line is read
extern int64_t repeat;       // --repeat: rounds; -1 until a round fails
extern bool fail_fast;       // --fail-fast
extern bool quiet;           // -q, --quiet
extern bool tap;             // --tap
extern uint64_t shard_index; // --shard=I/N, TEST_SHARD_INDEX, GTEST_SHARD_INDEX
extern uint64_t shard_count; // 0: no shards

// --color, --gtest_color; unset: NO_COLOR decides.
enum class ColourChoice : unsigned char { unset, always, never, automatic };
extern ColourChoice colour_choice;
extern bool seed_given;   // --seed, --gtest_random_seed
extern bool shard_given;  // --shard: it wins over the variables

// After the command line: the environment (NO_COLOR, shard and Bazel
// variables), the colour, the seed. False when the shard variables are
// inconsistent (named on standard error, and refused as an invalid value
// is: no test runs).
bool settle_run_control();

// The part of `order` (selected positions in list order) that this shard
// runs, in run order; the entries left out are unselected.
void arrange_run_order(RunOrder &order, EntryTable &entries);

// The rounds: the runners announce each and count what ran.
struct Rounds {
    uint64_t round = 0;       // the current round, from 1
    uint64_t ran = 0;         // tests started in every round
    uint64_t not_run = 0;     // left out by --fail-fast
    bool stopped = false;     // --fail-fast stopped the run
    uint64_t failed_before = 0;  // count_fail_global when the run started
};
extern Rounds rounds;
// Starts the rounds of a run anew.
void start_rounds();
// Whether a round after `done` rounds comes (the selection being `size`
// tests).
bool next_round_due(uint64_t done, size_t size);
// Starts round `number` (announced when rounds repeat).
void begin_round(uint64_t number);
// Whether --fail-fast forbids starting another test.
bool stop_requested();
// Books the tests that a stop left out of the run of `size` tests per round.
void book_stop(size_t size);
// The test count that the summary names: what ran, every round counted.
uint64_t tests_in_summary(uint64_t selected);

// Bazel's start and end of a run: TEST_PREMATURE_EXIT_FILE, the shard
// status file.
void mark_run_started();
void mark_run_ended();
// Whether Bazel's test runner runs the program (TEST_TARGET, TEST_SRCDIR).
bool run_by_bazel();
// The JUnit path of -j or XML_OUTPUT_FILE; a folder ("DIR/") gives one
// file per program run, named after the program, its filter and shard.
const char *junit_file(const char *path, const char *program);
// Makes the folder and those above it that are missing.
void make_folders(const std::string &folder);

}  // namespace test_t

#endif
