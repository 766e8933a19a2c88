#!/usr/bin/env bash
# Builds the fuzz harnesses with clang's libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for a bounded time; fails on
# the first crash, leak, sanitizer report or failed harness check.
#
# Usage: tests/fuzz/run_fuzzers.sh [SECONDS]   (default 20 per harness;
#        FUZZ_BUILD_DIR overrides the build folder, build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds="${1:-20}"
build="${FUZZ_BUILD_DIR:-build-fuzz}"
harnesses=(options filter xml_escape)

if ! command -v clang++ >/dev/null; then
  echo "run_fuzzers.sh: clang++ not found (Debian: clang)" >&2
  exit 1
fi
probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }'
if ! echo "$probe" | clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
  echo "run_fuzzers.sh: clang++ cannot link libFuzzer (Debian: libclang-rt-dev)" >&2
  exit 1
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -DTEST_T_FUZZ=ON \
  -DTEST_T_BUILD_TESTS=OFF -DTEST_T_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target "${harnesses[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for name in "${harnesses[@]}"; do
  corpus="$build/tests/fuzz/corpus/$name"
  mkdir -p "$corpus"
  dictionary=()
  [ -f "tests/fuzz/$name.dict" ] && dictionary=("-dict=tests/fuzz/$name.dict")
  echo "=== fuzz_$name: $seconds s ==="
  # Crash inputs are written into the build folder, not the source tree.
  "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/tests/fuzz/crash-$name-" \
    "${dictionary[@]}" "$corpus" "tests/fuzz/seeds/$name"
done
echo "run_fuzzers.sh: no fault in ${#harnesses[@]} harnesses"
