#!/usr/bin/env python3
"""Times the speed aims side by side, in alternating rounds, and prints the ratios.

  speed.py [--rounds N] [--cpus A,B,C,D] [BENCH_DIR]

BENCH_DIR (default: build/bench of this tree) holds bench_checks, bench_silent,
bench_print and, for the first aim, GoogleTest's bench_gtest_silent (targets
bench_programs and bench_gtest). This script builds nothing. Each round runs
every variant once, in turn, so that a busy spell of the shared machine hits
them alike; the median of the rounds is quoted. The programs are pinned with
taskset: a one-processor variant to the first of --cpus, the others to as
many of them as they say. Reports go to files in a scratch directory (each
checked for its summary line, so that a broken run is not timed as a fast
one), except under `script -qc`, which gives the program a terminal.

  silent    1000 tests x a loop of 100000 passing checks, -O2, -q, against
            GoogleTest's program of the same loop with --gtest_brief=1
  terminal  1000 tests x 100 checks to a pseudo-terminal, sequential and -p 4,
            against cat of the same bytes to the same pseudo-terminal
  ordered   the same suite to a file: sequential, -p 2 -o -r and -p 4 -o -r
  output    one test writing 1 GiB to standard output, --isolate and in-process
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run(command, cwd):
    start = time.perf_counter()
    subprocess.run(command, shell=True, cwd=cwd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def rounds_of(variants, rounds, cwd):
    """Medians of `rounds` alternating rounds (one warm-up round first)."""
    times = {label: [] for label, _ in variants}
    for index in range(rounds + 1):
        for label, command in variants:
            spent = run(command, cwd)
            if index > 0:
                times[label].append(spent)
    return {label: statistics.median(spent) for label, spent in times.items()}


def check_report(path, passed):
    with open(path, "rb") as f:
        f.seek(max(0, os.path.getsize(path) - 4096))
        tail = f.read().decode("utf-8", "replace").replace("\r", "")
    if f"===== PASS\033[0m {passed} tests\n" not in tail and f"===== PASS {passed} tests\n" not in tail:
        sys.exit(f"speed: {path} has no summary of {passed} passed tests")


def verdict(ratio, aim, below=True):
    met = ratio <= aim if below else ratio < aim
    return f"aim {'<=' if below else '<'} {aim}x: {'met' if met else 'MISSED'}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--cpus", help="four processors, comma-separated (default: the last four)")
    parser.add_argument("--only", help="comma-separated: silent,terminal,ordered,output")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("bench_dir", nargs="?",
                        default=os.path.join(os.path.dirname(here), "build", "bench"))
    options = parser.parse_args()
    bench = os.path.abspath(options.bench_dir)
    cpus = (options.cpus.split(",") if options.cpus
            else [str(c) for c in sorted(os.sched_getaffinity(0))[-4:]])
    if len(cpus) < 4:
        sys.exit("speed: needs four processors (--cpus)")
    one, two, four = cpus[0], ",".join(cpus[:2]), ",".join(cpus[:4])
    only = set(options.only.split(",")) if options.only else {"silent", "terminal", "ordered", "output"}
    # Only the programs of the aims asked for need to be built.
    needed = {"silent": ("silent", "gtest"), "terminal": ("checks",), "ordered": ("checks",),
              "output": ("print",)}
    names = {"checks": "bench_checks", "silent": "bench_silent", "print": "bench_print",
             "gtest": "bench_gtest_silent"}
    programs = {key: names[key] for aim in only for key in needed.get(aim, ())}
    path = {}
    for key, name in programs.items():
        path[key] = os.path.join(bench, name)
        if not os.access(path[key], os.X_OK):
            sys.exit(f"speed: not built: {path[key]} (targets bench_programs, bench_gtest)")

    print(f"{options.rounds} alternating rounds, medians; processors {four}; "
          f"load average {os.getloadavg()[0]:.2f}")
    with tempfile.TemporaryDirectory(prefix="test_t_speed_") as scratch:
        if "silent" in only:
            m = rounds_of([("test_t -q", f"taskset -c {one} {path['silent']} -q > silent.txt"),
                           ("GoogleTest", f"taskset -c {one} {path['gtest']} --gtest_brief=1 > gtest.txt")],
                          options.rounds, scratch)
            check_report(os.path.join(scratch, "silent.txt"), 1000)
            ratio = m["test_t -q"] / m["GoogleTest"]
            print(f"silent: 1000 x 100000 passing checks: test_t -q {m['test_t -q'] * 1000:.1f} ms, "
                  f"GoogleTest --gtest_brief=1 {m['GoogleTest'] * 1000:.1f} ms: {ratio:.2f}x "
                  f"({verdict(ratio, 1.05)})")

        if "terminal" in only:
            # The bytes each run writes, captured from a run to a file (the
            # colours are on by default, on a terminal as in a file).
            for name, args in (("seq", ""), ("p4", "-p 4")):
                subprocess.run(f"{path['checks']} {args} > bytes_{name}.txt", shell=True,
                               cwd=scratch, check=True)
            m = rounds_of([
                ("seq", f"taskset -c {one} script -qc '{path['checks']}' /dev/null > tty_seq.txt"),
                ("seq cat", f"taskset -c {one} script -qc 'cat bytes_seq.txt' /dev/null > cat_seq.txt"),
                ("p4", f"taskset -c {four} script -qc '{path['checks']} -p 4' /dev/null > tty_p4.txt"),
                ("p4 cat", f"taskset -c {four} script -qc 'cat bytes_p4.txt' /dev/null > cat_p4.txt"),
            ], options.rounds, scratch)
            check_report(os.path.join(scratch, "tty_seq.txt"), 1000)
            check_report(os.path.join(scratch, "tty_p4.txt"), 1000)
            for name, label in (("seq", "sequential"), ("p4", "-p 4")):
                ratio = m[name] / m[name + " cat"]
                print(f"terminal, {label}: {m[name] * 1000:.1f} ms, cat of the same bytes "
                      f"{m[name + ' cat'] * 1000:.1f} ms: {ratio:.2f}x ({verdict(ratio, 1.1)})")

        if "ordered" in only:
            m = rounds_of([
                ("seq", f"taskset -c {four} {path['checks']} > ordered_seq.txt"),
                ("p2", f"taskset -c {four} {path['checks']} -p 2 -o -r > ordered_p2.txt"),
                ("p4", f"taskset -c {four} {path['checks']} -p 4 -o -r > ordered_p4.txt"),
            ], options.rounds, scratch)
            for name in ("seq", "p2", "p4"):
                check_report(os.path.join(scratch, f"ordered_{name}.txt"), 1000)
            ratio = m["p2"] / m["seq"]
            print(f"ordered: sequential {m['seq'] * 1000:.1f} ms, -p 2 -o -r {m['p2'] * 1000:.1f} ms: "
                  f"{ratio:.2f}x ({verdict(ratio, 1.05)})")
            ratio = m["p4"] / m["p2"]
            print(f"ordered: -p 4 -o -r {m['p4'] * 1000:.1f} ms against -p 2 -o -r: {ratio:.2f}x "
                  f"({verdict(ratio, 1.0, below=False)})")

        if "output" in only:
            m = rounds_of([
                ("in-process", f"taskset -c {two} {path['print']} > print_plain.txt"),
                ("--isolate", f"taskset -c {two} {path['print']} --isolate > print_isolate.txt"),
            ], options.rounds, scratch)
            for name in ("plain", "isolate"):
                check_report(os.path.join(scratch, f"print_{name}.txt"), 1)
                os.remove(os.path.join(scratch, f"print_{name}.txt"))
            ratio = m["--isolate"] / m["in-process"]
            rate = 1.0 / m["--isolate"]
            print(f"output: a test writing 1 GiB: in-process {m['in-process'] * 1000:.0f} ms, "
                  f"--isolate {m['--isolate'] * 1000:.0f} ms ({rate:.2f} GiB/s): {ratio:.2f}x "
                  f"({verdict(ratio, 2.0)})")


if __name__ == "__main__":
    main()
