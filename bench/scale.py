#!/usr/bin/env python3
"""The registry, the run and the exit at scale: 10^5 and 10^6 empty tests.

  scale.py [--rounds N] [--cpu C] [BENCH_DIR]

BENCH_DIR holds bench_scale_100000 and bench_scale_1000000 (default:
build/bench of this tree; build them with
`cmake --build build --target bench_scale_100000 bench_scale_1000000`).

1. A one-test run (--filter) of each, in alternating rounds pinned to CPU C,
   the report going to a file: the medians, and the 10^6 run against ten
   times the 10^5 one (linear: 1.0x; the aim is at most 1.2x).
2. With perf installed, a full run of the 10^6 tests, sampled with its call
   graphs: the share of the samples that the exit takes (everything the
   exit handlers run) and the exit's largest functions (the aim: none above
   5 %).
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SMALL, LARGE = 100000, 1000000


def timed(argv, out, expect):
    start = time.perf_counter()
    with open(out, "w") as f:
        subprocess.run(argv, stdout=f, stderr=subprocess.DEVNULL, check=True)
    seconds = time.perf_counter() - start
    with open(out) as f:
        if expect not in f.read():
            sys.exit("%s: no %r in its report" % (" ".join(argv), expect))
    return seconds


def exit_profile(program, scratch):
    data = os.path.join(scratch, "perf.data")
    subprocess.run(["perf", "record", "-q", "-F", "2000", "--call-graph", "dwarf,16384",
                    "-o", data, program, "-u"], cwd=scratch, check=True,
                   stdout=open(os.path.join(scratch, "full.txt"), "w"), stderr=subprocess.DEVNULL)
    report = subprocess.run(["perf", "report", "-i", data, "--children", "--sort", "symbol",
                             "--stdio", "-g", "none"], cwd=scratch, check=True,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    shares = {}
    for line in report.splitlines():
        m = re.match(r"\s*([0-9.]+)%\s+([0-9.]+)%\s+\[.\]\s+(\S+)", line)
        if m:
            shares.setdefault(m.group(3), float(m.group(1)))
    return shares


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--cpu", type=int, default=0)
    parser.add_argument("bench_dir", nargs="?",
                        default=os.path.join(os.path.dirname(__file__), "..", "build", "bench"))
    args = parser.parse_args()
    programs = {n: os.path.abspath(os.path.join(args.bench_dir, "bench_scale_%d" % n))
                for n in (SMALL, LARGE)}
    pin = ["taskset", "-c", str(args.cpu)]
    times = {SMALL: [], LARGE: []}
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "report.txt")
        for r in range(args.rounds + 1):
            order = (SMALL, LARGE) if r % 2 == 0 else (LARGE, SMALL)
            for n in order:
                seconds = timed(pin + [programs[n], "-u", "--filter=t7"], out, "===== PASS 1 tests")
                if r > 0:  # the first round warms the caches
                    times[n].append(seconds)
        small, large = (statistics.median(times[n]) * 1000 for n in (SMALL, LARGE))
        print("one-test run (--filter), median of %d alternating rounds on CPU %d:"
              % (args.rounds, args.cpu))
        print("  %7d tests: %8.1f ms" % (SMALL, small))
        print("  %7d tests: %8.1f ms" % (LARGE, large))
        print("  10^6 against ten times 10^5: %.2fx (aim: at most 1.2x)" % (large / (10 * small)))
        if shutil.which("perf") is None:
            print("perf not found: no profile of the exit")
            return
        shares = exit_profile(programs[LARGE], scratch)
        exit_share = shares.get("__run_exit_handlers", 0.0)
        print("full run of %d tests, perf samples with call graphs:" % LARGE)
        print("  the exit (__run_exit_handlers and all it calls): %.2f %% (aim: no function"
              " at exit above 5 %%)" % exit_share)
        for name in ("test_t_purge_tests", "test_t_clear_all_func"):
            print("  %s: %.2f %%" % (name, shares.get(name, 0.0)))


if __name__ == "__main__":
    main()
