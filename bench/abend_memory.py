#!/usr/bin/env python3
"""Peak memory and time of a -p 4 -o run that ends abnormally.

  abend_memory.py [--rounds N] [--cpus LIST] [PROGRAM...]

PROGRAM (default: build/bench/bench_abend of this tree; build it with
`cmake --build build --target bench_abend`) holds 50 tests of 1000000
passing checks with a pass line each, and halfway a test that ends the
program as TEST_T_BENCH_END says. Each program runs under -p 4 -o, its
report to a pipe read by tail, in a scratch working directory that takes
its logs, counted by wc: ended normally, by a crash (SIGSEGV in the body), by exit(3) in
the body, by --timeout 0.3 (the body sleeps), and by SIGTERM 0.75 s after the
start (halfway through the tests). The figures are the peak resident size of every process of the run
(GNU time, Debian's package time), the run's wall time, and for SIGTERM
the time from the signal to the end, and the report's size; medians of N rounds (default 3), the
programs alternating within a round, pinned to CPUS (default 10-14). With
several programs (the same suite built on two versions of the framework),
their figures stand side by side.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

from memory import TIME, peak_and_clear

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT = os.path.join(HERE, "..", "build", "bench", "bench_abend")

# (label, arguments, TEST_T_BENCH_END, seconds before SIGTERM or None)
ENDS = [
    ("normal end", [], "", None),
    ("crash", [], "crash", None),
    ("exit(3)", [], "exit", None),
    ("--timeout 0.3", ["--timeout", "0.3"], "hang", None),
    ("SIGTERM 0.75 s", [], "", 0.75),
]


def program_pid(time_pid):
    """The pid of the program that GNU time started, once it runs."""
    for _ in range(1000):
        try:
            with open("/proc/%d/task/%d/children" % (time_pid, time_pid)) as f:
                children = f.read().split()
            if children:
                return int(children[0])
        except OSError:
            pass
        time.sleep(0.001)
    return None


def measure(program, args, end, term_after, scratch, cpus):
    """(peak KiB, wall s, s from SIGTERM to the end or None, bytes of the report)."""
    peak_file = os.path.join(scratch, "peak")
    env = dict(os.environ, TEST_T_BENCH_END=end)
    reader = subprocess.Popen(["wc", "-c"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    start = time.monotonic()
    run = subprocess.Popen(["taskset", "-c", cpus, TIME, "-f", "%M", "-o", peak_file, program,
                            "-p", "4", "-o"] + args,
                           cwd=scratch, env=env, stdout=reader.stdin, stderr=subprocess.DEVNULL)
    after_signal = None
    if term_after is not None:
        pid = program_pid(run.pid)
        time.sleep(max(0.0, start + term_after - time.monotonic()))
        signalled = time.monotonic()
        if pid is not None:
            os.kill(pid, 15)
        run.wait()
        after_signal = time.monotonic() - signalled
    run.wait()
    wall = time.monotonic() - start
    reader.stdin.close()
    report = int(reader.stdout.read().split()[0])
    reader.wait()
    return peak_and_clear(peak_file, scratch), wall, after_signal, report


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cpus", default="10-14")
    parser.add_argument("programs", nargs="*", default=[DEFAULT])
    options = parser.parse_args()
    names = options.programs
    programs = [os.path.abspath(p) for p in names]
    figures = {}
    with tempfile.TemporaryDirectory(prefix="test_t_abend_") as scratch:
        for _ in range(options.rounds):
            for label, args, end, term_after in ENDS:
                for program in programs:
                    figures.setdefault((label, program), []).append(
                        measure(program, args, end, term_after, scratch, options.cpus))
    print("-p 4 -o: peak RSS of every process of the run, wall time [after SIGTERM], report;"
          " medians of %d" % options.rounds)
    print("%-14s" % "" + "".join("%38s" % n[-37:] for n in names))
    for label, _, _, term_after in ENDS:
        row = "%-14s" % label
        for program in programs:
            runs = figures[label, program]
            peak = statistics.median(r[0] for r in runs) / 1024
            wall = statistics.median(r[1] for r in runs)
            report = statistics.median(r[3] for r in runs) / 1e6
            cell = "%.1f MiB %.2f s %.0f MB" % (peak, wall, report)
            if term_after is not None:
                cell += " [%.2f s]" % statistics.median(r[2] for r in runs)
            row += "%38s" % cell
        print(row)
    sys.exit(0)


if __name__ == "__main__":
    main()
