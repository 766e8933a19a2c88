#!/usr/bin/env python3
"""The overhead of an isolated test against a bare fork + waitpid, timed in
alternating rounds so that a slow spell of the machine hits both alike.

  isolate_rounds.py [--rounds N] [--scale] [BENCH_DIR]

Each round runs bench_fork_wait --fork-loop 20000, bench_empty -u --isolate and
bench_empty -u (default BENCH_DIR: build/bench; build them with
`cmake --build build --target bench_programs`). Prints the bare fork's cost,
the isolated test's cost beyond a plain run, their ratio, and the aim of at
most 1.5 times the bare fork plus 50 microseconds.

--scale compares each suite with its own bare loop instead, as the run grows:
2000 tests (bench_isolate_empty) and 100000 (bench_scale_100000), each
program's --fork-loop forking as many times as it has tests.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

TESTS = 20000


def timed(argv):
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def compare(fork_argv, program, tests, rounds):
    fork, isolated, plain = [], [], []
    for _ in range(rounds):
        fork.append(timed(fork_argv))
        isolated.append(timed([program, "-u", "--isolate"]))
        plain.append(timed([program, "-u"]))
    per_fork = statistics.median(fork) / tests * 1e6
    per_test = (statistics.median(isolated) - statistics.median(plain)) / tests * 1e6
    aim = 1.5 * per_fork + 50
    print("%d tests: bare fork + waitpid: %.0f us; isolated test: %.0f us beyond a plain run" %
          (tests, per_fork, per_test))
    print("ratio %.2f; aim at most %.0f us: %s" %
          (per_test / per_fork, aim, "met" if per_test <= aim else "missed"))
    print("ratio of each round: " +
          " ".join("%.2f" % ((i - p) / f) for f, i, p in zip(fork, isolated, plain)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--scale", action="store_true")
    parser.add_argument("bench_dir", nargs="?", default=os.path.join("build", "bench"))
    args = parser.parse_args()
    if args.scale:
        for name, tests in (("bench_isolate_empty", 2000), ("bench_scale_100000", 100000)):
            program = os.path.join(args.bench_dir, name)
            compare([program, "--fork-loop", str(tests)], program, tests, args.rounds)
        return 0
    fork_wait = os.path.join(args.bench_dir, "bench_fork_wait")
    empty = os.path.join(args.bench_dir, "bench_empty")
    compare([fork_wait, "--fork-loop", str(TESTS)], empty, TESTS, args.rounds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
