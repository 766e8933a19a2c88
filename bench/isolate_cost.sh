#!/bin/sh
# The cost of --isolate against two floors, in one hyperfine run: a bare
# fork + waitpid loop of a program linked the same way with no tests
# (bench_fork_wait --fork-loop N), and the same loop in the suite's own
# program, its 20000 tests registered (bench_empty --fork-loop N); and
# against Criterion's process per test (1000 empty tests, beside 1000 of
# test_t's), one test process at a time (-j1, as test_t's sequential
# --isolate) and with its default of a worker per processor (as -p 2
# --isolate here). BUILD is the build directory (default: build); the bench
# programs must be built (cmake --build BUILD --target bench_programs, and
# --target bench_criterion when Criterion is installed).
BUILD=${1:-build}
B=$BUILD/bench
set -- "$B/bench_fork_wait --fork-loop 20000" \
  "$B/bench_empty --fork-loop 20000" \
  "$B/bench_empty -u" \
  "$B/bench_empty -u --isolate" \
  "$B/bench_empty -u -p 2" \
  "$B/bench_empty -u -p 2 --isolate" \
  "$B/bench_checks -u" \
  "$B/bench_checks -u --isolate" \
  "$B/bench_checks -u -p 2" \
  "$B/bench_checks -u -p 2 --isolate"
set -- "$@" "$B/bench_fork_wait --fork-loop 1000" \
  "$B/bench_empty_1000 --fork-loop 1000" \
  "$B/bench_empty_1000 -u --isolate" \
  "$B/bench_empty_1000 -u -p 2 --isolate"
if [ -x "$B/bench_criterion_empty" ]; then
  set -- "$@" "$B/bench_criterion_empty -j1" "$B/bench_criterion_empty"
fi
exec hyperfine -N -w 1 -r 5 --export-markdown "${MARKDOWN:-/dev/null}" "$@"
