#!/bin/bash
# gtest_compat.sh <build dir> [rounds] [<GoogleTest binary> <test_t binary>]
#
# GoogleTest suites against GoogleTest and against test_t::gtest_main,
# side by side, in alternating rounds (the median of each is printed):
#  - compile: a clean build of GoogleTest's samples 1 to 8 (each sample's
#    sources compiled and linked, one compiler at a time, with the
#    project's flags: -O2 -g), against /usr/lib's GoogleTest and against
#    the layer of <build dir>;
#  - run: when two builds of one suite are given, the GoogleTest one with
#    --gtest_brief=1 and the test_t one with -q.
set -euo pipefail

build=$(cd "$1" && pwd)
rounds=${2:-3}
samples=${GTEST_SAMPLES_DIR:-/usr/src/googletest/googletest/samples}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

flags=(-std=c++17 -O2 -g -Wall -Wextra -pthread)
test_t_side=(-I"$source_dir/gtest_compat/include" -I"$source_dir/include" -I"$source_dir/include/test_t")
test_t_libs=("$build/test_t/gtest/libtest_t_gtest_main.a" "$build/test_t/gtest/libtest_t_gtest.a"
             "$build/test_t/libtest_t.a")
sources=("sample1.cc sample1_unittest.cc" "sample2.cc sample2_unittest.cc" "sample3_unittest.cc"
         "sample4.cc sample4_unittest.cc" "sample1.cc sample5_unittest.cc" "sample6_unittest.cc"
         "sample7_unittest.cc" "sample8_unittest.cc")

build_samples() {  # gtest|test_t
    local n=0
    for files in "${sources[@]}"; do
        n=$((n + 1))
        local paths=()
        for file in $files; do paths+=("$samples/$file"); done
        if [ "$1" = gtest ]; then
            g++ "${flags[@]}" "${paths[@]}" -lgtest_main -lgtest -o "$work/g$n"
        else
            g++ "${flags[@]}" "${test_t_side[@]}" "${paths[@]}" "${test_t_libs[@]}" -o "$work/t$n"
        fi
    done
}

seconds() {  # command...: wall seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/compile_g"
: >"$work/compile_t"
for ((round = 0; round < rounds; round++)); do
    seconds build_samples gtest >>"$work/compile_g"
    seconds build_samples test_t >>"$work/compile_t"
done
g=$(median <"$work/compile_g")
t=$(median <"$work/compile_t")
echo "samples clean build: GoogleTest $g s, test_t::gtest $t s, ratio $(echo "scale=2; $t / $g" | bc)"

if [ $# -ge 4 ]; then
    : >"$work/run_g"
    : >"$work/run_t"
    for ((round = 0; round < rounds; round++)); do
        seconds "$3" --gtest_brief=1 >>"$work/run_g"
        seconds "$4" -q >>"$work/run_t"
    done
    g=$(median <"$work/run_g")
    t=$(median <"$work/run_t")
    echo "run: GoogleTest --gtest_brief=1 $g s, test_t -q $t s, ratio $(echo "scale=2; $t / $g" | bc)"
fi
