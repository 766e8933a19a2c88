#!/bin/bash
# install_test.sh installed|shared <source dir> <build dir>
#
# installed: installs <build dir> into a temporary prefix;
# shared:    configures, builds and installs the sources with
#            BUILD_SHARED_LIBS=ON first.
# Then moves the prefix elsewhere (an installed tree must not depend on
# where it was installed), checks the installed files, that the library
# leaves the system's sleep alone and defines every public name of the
# headers, that the shared one exports nothing else, and builds and runs
# examples/ through find_package and test_t_discover_tests, and through
# pkg-config.
# Tools come from the environment: CMAKE CTEST GENERATOR CC CXX BUILD_TYPE
# PKG_CONFIG MAKE NM.
set -euo pipefail

mode=$1
source_dir=$2
build_dir=$3

. "$(dirname "$0")/../script_helpers.sh" test_t_install

configure_args=(-G "$GENERATOR" "-DCMAKE_C_COMPILER=$CC" "-DCMAKE_CXX_COMPILER=$CXX")
if [ -n "${BUILD_TYPE:-}" ]; then
    configure_args+=("-DCMAKE_BUILD_TYPE=$BUILD_TYPE")
fi

if [ "$mode" = shared ]; then
    echo "== shared build"
    run "$CMAKE" -S "$source_dir" -B "$work/build" "${configure_args[@]}" \
        -DBUILD_SHARED_LIBS=ON -DTEST_T_BUILD_TESTS=OFF -DTEST_T_BUILD_BENCH=OFF
    run "$CMAKE" --build "$work/build" -j2
    build_dir=$work/build
fi

prefix=$work/prefix
echo "== install into a temporary prefix"
run "$CMAKE" --install "$build_dir" --prefix "$work/installed"
mv "$work/installed" "$prefix"

for header in test_t_gtest_bridge.h test_t.h test_t_api.h test_t_names.h test_t_export.h generic_forms.h test_t_forms.h values.hpp message.hpp tools_t.h permutation_t.h set_theoric_t.h; do
    [ -f "$prefix/include/test_t/$header" ] || fail "include/test_t/$header not installed"
done
[ -f "$prefix/lib/cmake/test_t/test_tConfig.cmake" ] || fail "test_tConfig.cmake not installed"
[ -f "$prefix/lib/cmake/test_t/test_tConfigVersion.cmake" ] || fail "test_tConfigVersion.cmake not installed"
[ -f "$prefix/lib/pkgconfig/test_t.pc" ] || fail "test_t.pc not installed"
for header in gtest/gtest.h gtest/gtest-spi.h gtest/gtest_prod.h gmock/gmock.h; do
    [ -f "$prefix/include/test_t_gtest/$header" ] || fail "include/test_t_gtest/$header not installed"
done
[ ! -e "$prefix/include/test_t/gtest" ] || fail "gtest/ installed among test_t's own headers"

# The busy-wait sleep belongs to the project's own suite; an adopter's
# program keeps the system's. Nor may the library bring a main.
if [ "$mode" = shared ]; then
    library=$prefix/lib/libtest_t.so
    [ -f "$library" ] || fail "libtest_t.so not installed"
    defined=$("$NM" -D --defined-only "$library")
else
    library=$prefix/lib/libtest_t.a
    [ -f "$library" ] || fail "libtest_t.a not installed"
    defined=$("$NM" -g --defined-only "$library")
fi
if awk '$NF == "sleep" || $NF == "main" { found = 1 } END { exit !found }' <<<"$defined"; then
    fail "$library defines sleep or main"
fi

# The public names: what the headers mark TEST_T_API. Every declaration
# of a function or global in them must carry the mark.
probe=$work/public_names.c
printf '#include <test_t/%s>\n' test_t.h permutation_t.h set_theoric_t.h test_t_gtest_bridge.h >"$probe"
names=$("$CC" -std=c11 -E -DTEST_T_API=TEST_T_PUBLIC_NAME -I"$prefix/include" "$probe" \
    | awk -f "$source_dir/tests/install/public_names.awk")
unmarked=$(sed -n 's/^unmarked //p' <<<"$names")
[ -z "$unmarked" ] || fail "declared in the headers without TEST_T_API: $unmarked"
public=$(sed -n 's/^marked //p' <<<"$names" | sort -u)
for name in test_t_run_all_tests_args test_t_help test_t_width test_t_count_tests COMPARE_N_TYPE_STRING \
            IS_PERMUTATION_SET_THEORIC_TYPE_SIZE_T CREATE_SET_THEORIC_TYPE_U_CHAR; do
    grep -qx "$name" <<<"$public" || fail "$name is not among the public names found: $public"
done
defined_names=$(awk '{ print $NF }' <<<"$defined" | sort -u)
missing=$(comm -23 <(echo "$public") <(echo "$defined_names"))
[ -z "$missing" ] || fail "$library does not define these public names: $missing"
if [ "$mode" = shared ]; then
    # C++ names (the framework's own, the standard library's template
    # instances) and internal C functions stay inside; the interposed
    # names are the system's (interposed_names).
    extra=$(comm -13 <(echo "$public") <(grep -vxE "$interposed_names" <<<"$defined_names"))
    [ -z "$extra" ] || fail "$library exports names the headers do not declare: $extra"
fi

echo "== examples/ through find_package and test_t_discover_tests"
examples=$work/examples
run "$CMAKE" -S "$source_dir/examples" -B "$examples" "${configure_args[@]}" \
    "-DCMAKE_PREFIX_PATH=$prefix"
run "$CMAKE" --build "$examples" -j2

# Each test is an entry of its own, under its name when it is unique and
# with its number when its name is empty.
listed=$("$CTEST" --test-dir "$examples" -N)
expected="vector_test.max_of_vector vector_test.sorted_copy
vector_test.string_text vector_test.expected_failure
array_test.copy_and_extremes array_test.ranks_of_letters array_test..2"
for name in $expected; do
    grep -qE ": $name\$" <<<"$listed" || fail "ctest does not list $name:
$listed"
done
grep -q "Total Tests: 7" <<<"$listed" || fail "ctest lists other tests than expected:
$listed"

# The usual run leaves the failing test out and passes.
run "$CTEST" --test-dir "$examples" -j2 -LE expected_failure \
    --output-junit "$work/junit.xml"
testcases=$(grep -o '<testcase name="[^"]*"' "$work/junit.xml" | wc -l)
[ "$testcases" -eq 6 ] || fail "the JUnit file of ctest holds $testcases test cases, not 6"

# The test meant to fail fails its entry, and only that entry.
if "$CTEST" --test-dir "$examples" -L expected_failure >"$work/failing.log" 2>&1; then
    cat "$work/failing.log" >&2
    fail "the test meant to fail passed"
fi
grep -q "vector_test\.expected_failure .*Failed" "$work/failing.log" \
    || fail "no failed entry for vector_test.expected_failure: $(cat "$work/failing.log")"
grep -q "0% tests passed, 1 tests failed out of 1" "$work/failing.log" \
    || fail "unexpected summary: $(cat "$work/failing.log")"

echo "== a project in C alone links the C++ library"
c_only=$work/c_only
mkdir "$c_only"
cp "$source_dir/examples/array_test.c" "$c_only/"
cat >"$c_only/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(c_only LANGUAGES C)
find_package(test_t CONFIG REQUIRED)
add_executable(array_test array_test.c)
target_link_libraries(array_test PRIVATE test_t::test_t)
CMAKE
c_only_args=(-G "$GENERATOR" "-DCMAKE_C_COMPILER=$CC" "-DCMAKE_PREFIX_PATH=$prefix")
run "$CMAKE" -S "$c_only" -B "$c_only/build" "${c_only_args[@]}"
run "$CMAKE" --build "$c_only/build"
run "$c_only/build/array_test" -e -u

echo "== examples/ through pkg-config"
made=$work/make
mkdir "$made"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
if [ "$mode" = shared ]; then
    # A prefix the dynamic loader does not search: the program finds the
    # library by the run path it was linked with (the README's way).
    run "$CC" -std=c11 -o "$made/rpath_test" "$source_dir/examples/array_test.c" \
        $("$PKG_CONFIG" --cflags --libs test_t) "-Wl,-rpath,$prefix/lib"
    run env -u LD_LIBRARY_PATH "$made/rpath_test" -e -u
fi
export LD_LIBRARY_PATH=$prefix/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
run "$MAKE" -C "$made" -f "$source_dir/examples/Makefile" "CC=$CC" "CXX=$CXX" \
    "PKG_CONFIG=$PKG_CONFIG" check
status=0
"$made/vector_test" -e -u --filter=expected_failure >"$work/failing.log" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "vector_test -e --filter=expected_failure exited with $status, not 1"

echo "== a GoogleTest suite through test_t::gtest_main and test_t_gtest_main"
suite=$work/gtest_suite
mkdir "$suite"
cat >"$suite/suite_test.cc" <<'CXX'
#include "gtest/gtest.h"
TEST(Installed, Passes) { EXPECT_EQ(2 + 2, 4); }
TEST(Installed, Fails) { EXPECT_EQ(2 + 2, 5) << "on purpose"; }
CXX
cat >"$suite/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(gtest_suite LANGUAGES CXX)
find_package(test_t CONFIG REQUIRED)
add_executable(suite_test suite_test.cc)
target_link_libraries(suite_test PRIVATE test_t::gtest_main)
CMAKE
run "$CMAKE" -S "$suite" -B "$suite/build" "${configure_args[@]}" "-DCMAKE_PREFIX_PATH=$prefix"
run "$CMAKE" --build "$suite/build"
run "$CXX" -std=c++17 -Wall -Wextra -o "$suite/pc_test" "$suite/suite_test.cc" \
    $("$PKG_CONFIG" --cflags --libs test_t_gtest_main)
for program in "$suite/build/suite_test" "$suite/pc_test"; do
    status=0
    "$program" --gtest_filter=Installed.Passes >"$work/gtest.log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "$program --gtest_filter=Installed.Passes exited with $status: $(cat "$work/gtest.log")"
    status=0
    "$program" >"$work/gtest.log" 2>&1 || status=$?
    [ "$status" -eq 1 ] || fail "$program exited with $status, not 1: $(cat "$work/gtest.log")"
    grep -q "Which is: 4" "$work/gtest.log" || fail "$program: no GoogleTest failure text: $(cat "$work/gtest.log")"
done

echo "== all passed"
