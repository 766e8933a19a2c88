#!/usr/bin/env python3
"""Times every whole-program workload of bench/ on two builds, side by side.

  compare_builds.py [--rounds N] [--cpus A,B,C,D] [--only NAMES] BASE_DIR NEW_DIR

BASE_DIR and NEW_DIR are the bench directories of two builds of the
framework (for instance today's main built in a directory of its own, and a
branch), each holding the programs of the targets bench_programs,
bench_scale_100000 and bench_scale_1000000. This script builds nothing.
Each round runs every workload once on each build, in turn (the build that
goes first alternates), so that a busy spell of the shared machine hits
both alike; the median of the rounds is quoted with NEW/BASE. The programs
are pinned with taskset to --cpus (default: the last four processors): a
one-processor workload to the first of them. Reports go to files in a
scratch directory and each is checked for its summary line, so that a
broken run is not timed as a fast one; the terminal workloads run under
`script -qc`, which gives the program a pseudo-terminal. Peak memory is
compared by memory.py, which takes both programs at once.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

# name, program, arguments, processors ("one", "two", "four"), the passed
# tests that its summary must count, whether it runs under a pseudo-terminal
WORKLOADS = [
    ("checks sequential", "bench_checks", "", "one", 1000, False),
    ("checks -u", "bench_checks", "-u", "one", 1000, False),
    ("checks -p 2 -o -r", "bench_checks", "-p 2 -o -r", "four", 1000, False),
    ("checks -p 4 -o -r", "bench_checks", "-p 4 -o -r", "four", 1000, False),
    ("checks --ready", "bench_checks", "--ready", "one", 1000, False),
    ("checks --ready -v", "bench_checks", "--ready -v", "one", 1000, False),
    ("checks terminal", "bench_checks", "", "one", 1000, True),
    ("checks terminal -p 4", "bench_checks", "-p 4", "four", 1000, True),
    ("spin sequential", "bench_spin", "", "two", 40, False),
    ("spin -p 2", "bench_spin", "-p 2", "two", 40, False),
    ("spin -p 2 -o", "bench_spin", "-p 2 -o", "two", 40, False),
    ("loop", "bench_loop", "", "one", 1, False),
    ("loop --ready", "bench_loop", "--ready", "one", 1, False),
    ("loop --ready -v", "bench_loop", "--ready -v", "one", 1, False),
    ("threads", "bench_threads", "", "four", 1, False),
    ("empty sequential", "bench_empty", "", "one", 20000, False),
    ("empty -p 2", "bench_empty", "-p 2", "two", 20000, False),
    ("passing", "bench_passing", "", "one", 40000, False),
    ("failing", "bench_failing", "", "one", 0, False),
    ("silent -q", "bench_silent", "-q", "one", 1000, False),
    ("print in-process", "bench_print", "", "two", 1, False),
    ("print --isolate", "bench_print", "--isolate", "two", 1, False),
    ("scale 10^5 --filter", "bench_scale_100000", "-u --filter=t7", "one", 1, False),
    ("scale 10^6 --filter", "bench_scale_1000000", "-u --filter=t7", "one", 1,
     False),
]


def command(program, args, cpus, terminal, out):
    run = f"{program} {args}".strip()
    if terminal:
        run = f"script -qc '{run}' /dev/null"
    return f"taskset -c {cpus} {run} > {out}"


def timed(shell, cwd):
    start = time.perf_counter()
    subprocess.run(shell, shell=True, cwd=cwd, check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def holds(path, passed):
    # The summary, coloured or plain, near the end.
    with open(path, "rb") as f:
        f.seek(max(0, os.path.getsize(path) - (8 << 20)))  # past a list of failed tests
        tail = f.read().decode("utf-8", "replace").replace("\r", "")
    os.remove(path)
    return f"===== PASS\033[0m {passed} tests\n" in tail or f"===== PASS {passed} tests\n" in tail


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--cpus", help="four processors, comma-separated (default: the last four)")
    parser.add_argument("--only", help="comma-separated words; a workload runs when its name holds one")
    parser.add_argument("base_dir")
    parser.add_argument("new_dir")
    options = parser.parse_args()
    cpus = (options.cpus.split(",") if options.cpus
            else [str(c) for c in sorted(os.sched_getaffinity(0))[-4:]])
    if len(cpus) < 4:
        sys.exit("compare_builds: needs four processors (--cpus)")
    pins = {"one": cpus[0], "two": ",".join(cpus[:2]), "four": ",".join(cpus[:4])}
    words = options.only.split(",") if options.only else None
    chosen = [w for w in WORKLOADS if words is None or any(word in w[0] for word in words)]
    builds = [("base", os.path.abspath(options.base_dir)), ("new", os.path.abspath(options.new_dir))]
    # A workload that one build lacks (a program newer than the base) is
    # left out and said; any other program missing is an error.
    for name, program, *_ in list(chosen):
        present = [os.access(os.path.join(d, program), os.X_OK) for _, d in builds]
        if not present[0] and present[1]:
            print(f"left out: {name} ({program} is not in the base build)")
            chosen.remove(next(w for w in chosen if w[0] == name))
        elif not all(present):
            sys.exit(f"compare_builds: not built: {program}")

    print(f"{options.rounds} alternating rounds, medians; processors {pins['four']}; "
          f"load average {os.getloadavg()[0]:.2f}")
    times = {(w[0], b): [] for w in chosen for b, _ in builds}
    with tempfile.TemporaryDirectory(prefix="test_t_compare_") as scratch:
        for r in range(options.rounds):
            order = builds if r % 2 == 0 else builds[::-1]
            for name, program, args, pin, summary, terminal in chosen:
                for build, directory in order:
                    out = os.path.join(scratch, "report.txt")
                    shell = command(os.path.join(directory, program), args, pins[pin], terminal, out)
                    seconds = timed(shell, scratch)
                    if not holds(out, summary):
                        sys.exit(f"compare_builds: {build} {name}: no summary of {summary} passed tests")
                    times[(name, build)].append(seconds)
    width = max(len(w[0]) for w in chosen)
    print(f"{'workload':<{width}}  {'base ms':>10}  {'new ms':>10}  new/base")
    for w in chosen:
        base = statistics.median(times[(w[0], "base")])
        new = statistics.median(times[(w[0], "new")])
        print(f"{w[0]:<{width}}  {base * 1000:10.1f}  {new * 1000:10.1f}  {new / base:7.3f}")


if __name__ == "__main__":
    main()
