#!/bin/sh
# The cost of --isolate against a bare fork + waitpid loop of a program
# linked the same way, in one hyperfine run. BUILD is the build directory
# (default: build); the bench programs must be built
# (cmake --build BUILD --target bench_programs).
BUILD=${1:-build}
B=$BUILD/bench
exec hyperfine -N -w 2 -r 10 \
  "$B/bench_empty -u" \
  "$B/bench_empty -u --isolate" \
  "$B/bench_empty -u -p 2 --isolate" \
  "$B/bench_fork_wait 20000" \
  "$B/bench_checks -u" \
  "$B/bench_checks -u --isolate" \
  "$B/bench_checks -u -p 2 --isolate"
