// Translation into index form beside its baseline, a plain stable sort of
// positions by value, for distinct values and for values with many repeats.
//
//   bench_translate --benchmark_min_time=0.2

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

#include "permutation_t.h"

namespace {

// Times two ways of finding the sorted order of an array: the library's translate call and a
// stable sort of positions with a comparator. Both benchmarks take the length and the spread from
// their two arguments and build their input with make_values before the timed loop, so only the
// ordering work and its allocations are measured.
enum spread { distinct = 0, repeats = 1 };

// Distinct values in shuffled order, or values drawn from 16 (so each
// occurs about n/16 times).
template <class V> std::vector<V> make_values(size_t n, spread kind)
{
    // The constant seed gives both benchmarks the same input for a given type, n and spread, so
    // their times can be compared.
    std::mt19937_64 random(12345);
    std::vector<V> values(n);
    if (kind == distinct) {
        // With n = 4 the values are 0, 3, 6, 9 before the shuffle: no repeats, but gaps.
        for (size_t i = 0; i < n; ++i)
            values[i] = static_cast<V>(i) * V(3);
        std::shuffle(values.begin(), values.end(), random);
    } else {
        for (V &v : values)
            v = static_cast<V>(random() % 16);
    }
    return values;
}

template <class V> struct tag;
template <> struct tag<int> {
    using record = PERMUTATION_TYPE_INT;
    static constexpr auto translate = TRANSLATE_TO_SET_THEORIC_SIZE_T_TYPE_INT;
};
template <> struct tag<double> {
    using record = PERMUTATION_TYPE_DOUBLE;
    static constexpr auto translate = TRANSLATE_TO_SET_THEORIC_SIZE_T_TYPE_DOUBLE;
};

template <class V> void translate(benchmark::State &state)
{
    std::vector<V> values = make_values<V>(state.range(0), spread(state.range(1)));
    typename tag<V>::record record{values.size(), values.data()};
    for (auto _ : state) {
        PERMUTATION_TYPE_SIZE_T *index = tag<V>::translate(&record);
        benchmark::DoNotOptimize(index->perm);
        // The result is two blocks, and perm must go first because its address is read from index.
        std::free(index->perm);
        std::free(index);
    }
}

template <class V> void stable_sort_positions(benchmark::State &state)
{
    const std::vector<V> values = make_values<V>(state.range(0), spread(state.range(1)));
    for (auto _ : state) {
        // Allocated inside the loop because translate also makes a fresh result on each pass.
        std::vector<size_t> order(values.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&values](size_t a, size_t b) { return values[a] < values[b]; });
        benchmark::DoNotOptimize(order.data());
    }
}

void sizes(benchmark::internal::Benchmark *b)
{
    // Gives 1000, 10000, 100000 and 1000000 for each spread, so eight runs per benchmark.
    for (int kind : {distinct, repeats})
        for (long n = 1000; n <= 1000000; n *= 10)
            b->Args({n, kind});
    b->ArgNames({"n", "repeats"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK_TEMPLATE(translate, int)->Apply(sizes);
BENCHMARK_TEMPLATE(stable_sort_positions, int)->Apply(sizes);
BENCHMARK_TEMPLATE(translate, double)->Apply(sizes);
BENCHMARK_TEMPLATE(stable_sort_positions, double)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
