#!/bin/bash
# quick_start_test.sh <source dir>
#
# The first steps a newcomer takes, in a copy of the source tree: the quick
# start (cmake --workflow --preset run), then the install step right after
# it, with nothing else built in between; the installed package must then
# be whole: the libraries that its CMake files name exist, and a project
# that links the ready main builds against it.
# Tools come from the environment: CMAKE.
set -euo pipefail

source_dir=$1

. "$(dirname "$0")/../script_helpers.sh" test_t_quick_start

tree=$work/tree
mkdir "$tree"
# The sources as a fresh clone has them: no build folders, no git data.
tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$tree" -xf -

echo "== cmake --workflow --preset run"
(cd "$tree" && CMAKE_BUILD_PARALLEL_LEVEL=4 run "$CMAKE" --workflow --preset run)

echo "== cmake --install build --prefix <prefix>"
(cd "$tree" && run "$CMAKE" --install build --prefix "$work/prefix")
for library in libtest_t.a libtest_t_main.a; do
    [ -f "$work/prefix/lib/$library" ] || fail "lib/$library not installed"
done

echo "== a project with the ready main, against the installed package"
project=$work/project
mkdir "$project"
cat >"$project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(quick_start_user LANGUAGES C CXX)
find_package(test_t CONFIG REQUIRED)
add_executable(uses_main uses_main.c)
target_link_libraries(uses_main PRIVATE test_t::main)
CMAKE
cat >"$project/uses_main.c" <<'C'
#include <test_t/test_t.h>
TEST(adds) { EXPECT_EQ(2 + 2, 4); }
C
run "$CMAKE" -S "$project" -B "$project/build" "-DCMAKE_PREFIX_PATH=$work/prefix"
run "$CMAKE" --build "$project/build"
run "$project/build/uses_main" -u
echo "quick start, install and a project against it: passed"
