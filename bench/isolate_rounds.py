#!/usr/bin/env python3
"""The overhead of an isolated test against a bare fork + waitpid, timed in
alternating rounds so that a slow spell of the machine hits both alike.

  isolate_rounds.py [--rounds N] [BENCH_DIR]

Each round runs bench_fork_wait --fork-loop 20000, bench_empty -u --isolate and
bench_empty -u (default BENCH_DIR: build/bench; build them with
`cmake --build build --target bench_programs`). Prints the bare fork's cost,
the isolated test's cost beyond a plain run, their ratio, and the aim of at
most 1.5 times the bare fork plus 50 microseconds.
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("bench_dir", nargs="?", default=os.path.join("build", "bench"))
    args = parser.parse_args()
    fork_wait = os.path.join(args.bench_dir, "bench_fork_wait")
    empty = os.path.join(args.bench_dir, "bench_empty")
    fork, isolated, plain = [], [], []
    for _ in range(args.rounds):
        fork.append(timed([fork_wait, "--fork-loop", str(TESTS)]))
        isolated.append(timed([empty, "-u", "--isolate"]))
        plain.append(timed([empty, "-u"]))
    per_fork = statistics.mean(fork) / TESTS * 1e6
    per_test = (statistics.mean(isolated) - statistics.mean(plain)) / TESTS * 1e6
    aim = 1.5 * per_fork + 50
    print("bare fork + waitpid: %.0f us; isolated test: %.0f us beyond a plain run" %
          (per_fork, per_test))
    print("ratio %.2f; aim at most %.0f us: %s" %
          (per_test / per_fork, aim, "met" if per_test <= aim else "missed"))
    print("ratio of each round: " +
          " ".join("%.2f" % ((i - p) / f) for f, i, p in zip(fork, isolated, plain)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
