#!/bin/bash
# subproject_test.sh add_subdirectory|FetchContent <source dir>
#
# Builds tests/subproject/parent, a project that adds the test_t tree and
# examples/, with GoogleTest, Google Benchmark and Python out of reach and
# no build type, and checks that test_t brings its library and nothing of
# its own: no build type, no tests, no install rules.
# Tools come from the environment: CMAKE CTEST GENERATOR CC CXX.
set -euo pipefail

mode=$1
source_dir=$2

. "$(dirname "$0")/../script_helpers.sh" test_t_subproject

build=$work/build
echo "== configure the parent ($mode)"
run "$CMAKE" -S "$source_dir/tests/subproject/parent" -B "$build" -G "$GENERATOR" \
    "-DCMAKE_C_COMPILER=$CC" "-DCMAKE_CXX_COMPILER=$CXX" \
    "-DTEST_T_SOURCE_DIR=$source_dir" "-DTEST_T_ADDED_BY=$mode" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_Python=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON

cache=$build/CMakeCache.txt
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")
[ -z "$build_type" ] || fail "test_t set the parent's CMAKE_BUILD_TYPE to '$build_type'"
for variable in TEST_T_PYTHON GTest_DIR benchmark_DIR; do
    if grep -q "^$variable:" "$cache"; then
        fail "configuring test_t as a subproject looked for $variable"
    fi
done
grep -q '^TEST_T_BUILD_TESTS:BOOL=OFF' "$cache" || fail "TEST_T_BUILD_TESTS is not OFF"
grep -q '^TEST_T_BUILD_BENCH:BOOL=OFF' "$cache" || fail "TEST_T_BUILD_BENCH is not OFF"

echo "== build"
run "$CMAKE" --build "$build" -j2

# The parent's ctest sees its own test and the examples', none of test_t's.
listed=$("$CTEST" --test-dir "$build" -N)
for name in parent_test vector_test.max_of_vector vector_test.expected_failure \
            array_test.copy_and_extremes array_test..2; do
    grep -qF ": $name" <<<"$listed" || fail "ctest does not list $name:
$listed"
done
grep -q "Total Tests: 8" <<<"$listed" || fail "ctest lists other tests than the parent's:
$listed"

run "$CTEST" --test-dir "$build" -j2 -LE expected_failure

# test_t installs nothing unless the parent asks for it (TEST_T_INSTALL).
run "$CMAKE" --install "$build" --prefix "$work/prefix"
if [ -e "$work/prefix" ] && [ -n "$(find "$work/prefix" -type f)" ]; then
    fail "installing the parent installed test_t: $(find "$work/prefix" -type f)"
fi

echo "== all passed"
