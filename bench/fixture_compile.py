#!/usr/bin/env python3
"""What a TEST_F costs to compile beside a plain TEST: 500 of each in one
file, compiled at -O0 in alternating rounds (medians), each test making one
passing check.

  fixture_compile.py [--rounds N] [--tests N] [--compiler CXX] [INCLUDE_DIR]

INCLUDE_DIR holds test_t/test_t.h (default: include/ of this tree). Prints
the seconds of each file, the cost per test and the ratio of a TEST_F to a
TEST.
"""
import argparse
import os
import statistics
import subprocess
import tempfile
import time


def source(tests, fixture):
    lines = ["#include <test_t/test_t.h>"]
    if fixture:
        lines += ["struct account { int balance; };",
                  "FIXTURE_SETUP(account) { self->balance = 1; }",
                  "FIXTURE_TEARDOWN(account) { self->balance = 0; }"]
    for n in range(tests):
        if fixture:
            lines.append("TEST_F(account, t%d) { EXPECT_EQ(self->balance, 1); }" % n)
        else:
            lines.append("TEST(t%d) { EXPECT_EQ(%d, %d); }" % (n, n, n))
    return "\n".join(lines) + "\n"


def timed(argv):
    start = time.perf_counter()
    subprocess.run(argv, check=True)
    return time.perf_counter() - start


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--tests", type=int, default=500)
    parser.add_argument("--compiler", default="g++")
    parser.add_argument("include", nargs="?", default=os.path.join(here, "..", "include"))
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        files = {}
        for kind, fixture in (("TEST", False), ("TEST_F", True)):
            files[kind] = os.path.join(work, kind + ".cpp")
            with open(files[kind], "w") as f:
                f.write(source(args.tests, fixture))
        times = {kind: [] for kind in files}
        for _ in range(args.rounds):
            for kind, path in files.items():
                times[kind].append(timed([args.compiler, "-std=c++17", "-O0", "-I", args.include,
                                          "-c", path, "-o", os.path.join(work, kind + ".o")]))
    medians = {kind: statistics.median(t) for kind, t in times.items()}
    for kind, seconds in medians.items():
        print("%-7s %d tests: %.2f s (%.2f ms a test)" % (kind, args.tests, seconds,
                                                        1000 * seconds / args.tests))
    print("TEST_F / TEST: %.2f (aim: at most 1.5)" % (medians["TEST_F"] / medians["TEST"]))


if __name__ == "__main__":
    main()
