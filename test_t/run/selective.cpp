// Runs of chosen tests: by position in the order given, in one ordered
// pass, or all but some.
#include <cstdarg>
#include <vector>

#include "core/run_table.h"
#include "run/runner.h"

namespace {

// The positions that were actually given: never more than the caller
// passed, whatever n says.
std::vector<uint64_t> given_positions(size_t given, const uint64_t *values) {
    // `given` counts the whole array, with n itself at index 0, so one value or none leaves no
    // positions. With given = 3 and values {5, 2, 0}, two are available and the result is {2, 0}.
    if (given <= 1) return {};
    const uint64_t n = values[0];
    const size_t available = given - 1;
    const size_t count = n < available ? static_cast<size_t>(n) : available;
    return std::vector<uint64_t>(values + 1, values + 1 + count);
}

// A va_list carries no length or types: the caller must pass at least n further arguments, each a
// uint64_t.
std::vector<uint64_t> read_positions(uint64_t n, va_list args) {
    std::vector<uint64_t> positions;
    for (uint64_t i = 0; i < n; ++i) positions.push_back(va_arg(args, uint64_t));
    return positions;
}

// Tests run in the order of the list, and a position listed twice runs twice.
void some_tests(uint64_t n, const std::vector<uint64_t> &positions) {
    struct timespec start;
    test_t_head_run(n, &start);
    for (uint64_t position : positions) test_t_execute_one_test(test_t_f_beging, position);
    test_t_stat_end_run(n, start);
}

void some_tests_ordered(uint64_t n, const std::vector<uint64_t> &positions) {
    struct timespec start;
    test_t_head_run(n, &start);
    test_t_execute_some_tests_ordered(test_t_f_beging, positions.size(), positions.data());
    test_t_stat_end_run(n, start);
}

void all_tests_exept(uint64_t n, const std::vector<uint64_t> &positions) {
    struct timespec start;
    // Guards the unsigned subtraction: 10 tests less 3 gives 7, but a larger n would wrap. In that
    // case neither header nor summary is printed and `start` stays unset, while the tests still
    // run.
    const bool counted = n <= test_t_count_tests;
    if (counted) test_t_head_run(test_t_count_tests - n, &start);
    test_t_execute_all_tests_exept(test_t_f_beging, positions.size(), positions.data());
    if (counted) test_t_stat_end_run(test_t_count_tests - n, start);
}

}  // namespace

void test_t_run_some_tests_list(size_t given, const uint64_t *values) {
    some_tests(given > 0 ? values[0] : 0, given_positions(given, values));
}
void test_t_run_some_tests_ordered_list(size_t given, const uint64_t *values) {
    some_tests_ordered(given > 0 ? values[0] : 0, given_positions(given, values));
}
void test_t_run_all_tests_exept_list(size_t given, const uint64_t *values) {
    all_tests_exept(given > 0 ? values[0] : 0, given_positions(given, values));
}

void(test_t_run_some_tests)(uint64_t n, ...) {
    va_list args;
    va_start(args, n);
    const std::vector<uint64_t> positions = read_positions(n, args);
    // The positions are copied by now, so the argument list can end before any test runs.
    va_end(args);
    some_tests(n, positions);
}

void(test_t_run_some_tests_ordered)(uint64_t n, ...) {
    va_list args;
    va_start(args, n);
    const std::vector<uint64_t> positions = read_positions(n, args);
    va_end(args);
    some_tests_ordered(n, positions);
}

void(test_t_run_all_tests_exept)(uint64_t n, ...) {
    va_list args;
    va_start(args, n);
    const std::vector<uint64_t> positions = read_positions(n, args);
    va_end(args);
    all_tests_exept(n, positions);
}

// Positions count from `first`, which is usually the head of the run list.
void test_t_execute_one_test(test_t_func_node *first, uint64_t position) {
    test_t::build_run_table();
    const size_t base = test_t::position_of(first);
    const size_t size = test_t::table_size();
    // Testing base < size first keeps size - base from wrapping, and comparing with the difference
    // avoids overflow in base + position. With size 10 and base 4, position 5 runs entry 9 and
    // position 6 runs nothing.
    if (base < size && position < size - base)
        test_t::run_entry(test_t::entry_at(base + position), -1);
}

// One pass over the table, so positions must be strictly ascending: index moves on only at a
// match. {1, 3} runs both, whereas {3, 1} runs only 3, since k has already passed 1.
void test_t_execute_some_tests_ordered(test_t_func_node *first, uint64_t n, const uint64_t *positions) {
    test_t::build_run_table();
    const size_t base = test_t::position_of(first);
    uint64_t index = 0;
    for (size_t k = 0; base + k < test_t::table_size(); ++k) {
        // The index < n test comes first, so that positions is not read past its end or when it is
        // empty.
        if (index < n && k == positions[index]) {
            test_t::run_entry(test_t::entry_at(base + k), -1);
            ++index;
        }
    }
}

void test_t_execute_all_tests_exept(test_t_func_node *first, uint64_t n, const uint64_t *positions) {
    test_t::build_run_table();
    const size_t base = test_t::position_of(first);
    // The list is searched anew for each test, so its order and duplicates do not matter; an empty
    // list runs everything from `first` on.
    for (size_t k = 0; base + k < test_t::table_size(); ++k)
        if (!test_t_is_in_array(positions, n, k)) test_t::run_entry(test_t::entry_at(base + k), -1);
}

// A linear search that needs no sorted input; with count 0 the pointer is not read and may be
// null.
bool test_t_is_in_array(const uint64_t *positions, uint64_t count, uint64_t value) {
    for (uint64_t i = 0; i < count; ++i)
        if (positions[i] == value) return true;
    return false;
}
