#!/usr/bin/env python3
"""How -p N --isolate scales with its workers, beside N single-threaded
processes forking as many children (the floor), timed in alternating rounds.

  isolate_scaling.py [--rounds R] [--workers 1,2,4,8] [--before DIR] [BENCH_DIR]

For each suite of BENCH_DIR (default build/bench; build them with
`cmake --build build --target bench_isolate_empty bench_isolate_spin`):
2000 empty tests and 2000 tests of 1 ms of CPU, each N runs pinned to N
processors (1: 10; 2: 10-11; 4: 10-13; 8: 7-14), its report to a file:
`-p N --isolate` and the suite's own `--fork-procs N` (N processes forked
before any thread, forking a child per test between them). A round runs
every command once; the table gives medians, each speed-up over N = 1,
and the ratio of the two speed-ups (the aim: at least 0.9). --before DIR
adds the same suites of another build (an earlier version) beside them.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

SUITES = (("empty", "bench_isolate_empty"), ("1 ms of CPU", "bench_isolate_spin"))
CPUS = {1: "10", 2: "10-11", 4: "10-13", 8: "7-14"}


def timed(argv, out):
    start = time.perf_counter()
    subprocess.run(argv, stdout=out, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--workers", default="1,2,4,8")
    parser.add_argument("--before", help="bench directory of another build, timed beside")
    parser.add_argument("bench_dir", nargs="?", default=os.path.join("build", "bench"))
    args = parser.parse_args()
    workers = [int(n) for n in args.workers.split(",")]
    if workers[0] != 1:
        sys.exit("the first worker count must be 1")
    kinds = [("isolate", args.bench_dir, ["-p", "{n}", "--isolate"]),
             ("floor", args.bench_dir, ["--fork-procs", "{n}"])]
    if args.before:
        kinds.append(("before", args.before, ["-p", "{n}", "--isolate"]))
    times = {}
    with tempfile.TemporaryFile() as out:
        for _ in range(args.rounds):
            for name, program in SUITES:
                for n in workers:
                    for kind, directory, form in kinds:
                        argv = ["taskset", "-c", CPUS[n], os.path.join(directory, program)]
                        argv += [a.format(n=n) for a in form]
                        out.seek(0)
                        out.truncate()
                        times.setdefault((name, kind, n), []).append(timed(argv, out))
    print("load: %s" % open("/proc/loadavg").read().split()[0])
    head = "| tests | N | -p N --isolate | speed-up | floor (N processes) | speed-up | ratio |"
    if args.before:
        head += " before | its speed-up |"
    print(head)
    print("|---" * (head.count("|") - 1) + "|")
    for name, _ in SUITES:
        def median(kind, n):
            return statistics.median(times[(name, kind, n)])
        for n in workers:
            ours = median("isolate", 1) / median("isolate", n)
            floor = median("floor", 1) / median("floor", n)
            row = "| 2000, %s | %d | %.0f ms | %.2fx | %.0f ms | %.2fx | %.2f |" % (
                name, n, median("isolate", n) * 1e3, ours, median("floor", n) * 1e3, floor,
                ours / floor)
            if args.before:
                row += " %.0f ms | %.2fx |" % (median("before", n) * 1e3,
                                               median("before", 1) / median("before", n))
            print(row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
