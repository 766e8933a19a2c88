#!/usr/bin/env python3
"""A test's large text under --tap: it is written while the test runs (the
streaming tests wait until this reader has seen their first line), and
every line arrives whole, in order, as one comment; the lines of two tests
that share descriptor 1 under -p keep each one's order.

usage: check_tap_stream.py PROGRAM
"""
import os
import subprocess
import sys
import tempfile

LINES = 150000

# (test, options): each test alone, in-process and isolated, sequential
# and on workers.
CASES = [
    ("streams_report", ["--tap"]),
    ("streams_report", ["--tap", "-p", "2"]),
    ("streams_report", ["--tap", "--isolate"]),
    ("streams_printf", ["--tap", "--isolate"]),
    ("streams_printf", ["--tap", "-p", "2", "--isolate"]),
    ("one_block", ["--tap"]),
    ("one_block", ["--tap", "--isolate"]),
    ("one_block", ["--tap", "-p", "2", "--isolate"]),
]

# Two tests on two workers sharing descriptor 1: each one's lines, in the
# order it wrote them.
SHARED = ("writes_around:ends_first", ["--tap", "-p", "2"], {"a": 2000, "b": 1000})


def run_shared(program, scratch):
    tests, options, counts = SHARED
    r = subprocess.run([program, "-f", tests] + options, cwd=scratch,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    lines = r.stdout.decode("utf-8", "replace").splitlines()
    problems = []
    for prefix, count in counts.items():
        got = [int(l[3:]) for l in lines
               if l.startswith("# " + prefix) and len(l) == 11 and l[3:].isdigit()]
        if got != list(range(count)):
            cut = next((k for k, n in enumerate(got) if n != k), len(got))
            problems.append("%s: %d lines, in order up to line %d" % (prefix, len(got), cut))
    stderr = r.stderr.decode("utf-8", "replace")
    if stderr.strip():
        problems.append("standard error: %r" % stderr[-400:])
    if sum(1 for l in lines if l.startswith("ok ")) != 2:
        problems.append("not two passing tests:\n" + "\n".join(l for l in lines if not l.startswith("# ")))
    return problems


def run_case(program, test, options, scratch):
    seen = os.path.join(scratch, "seen")
    if os.path.exists(seen):
        os.remove(seen)
    env = dict(os.environ, TAP_STREAM_SEEN=seen)
    child = subprocess.Popen([program, "-f", test] + options, cwd=scratch, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    numbers, problems, results = [], [], []
    for raw in child.stdout:
        line = raw.decode("utf-8", "replace").rstrip("\n")
        if line.startswith("ok ") or line.startswith("not ok "):
            results.append(line)
        elif line.startswith("# ") and line[2:].isdigit() and len(line) == 11:
            if not numbers and not results:
                open(seen, "w").close()
            numbers.append(int(line[2:]))
        elif line.startswith("#") and not results:
            problems.append("a comment that is no whole line: %r" % line[:60])
        elif line.startswith("#") or line.startswith("TAP version") or line.startswith("1.."):
            continue
        else:
            problems.append("not TAP: %r" % line[:60])
    child.wait()
    stderr = child.stderr.read().decode("utf-8", "replace")
    if len(results) != 1 or not results[0].startswith("ok 1 - "):
        problems.append("result lines %r" % results[:3])
    if numbers != list(range(LINES)):
        cut = next((k for k, n in enumerate(numbers) if n != k), len(numbers))
        problems.append("%d numbered lines, in order up to line %d" % (len(numbers), cut))
    if stderr.strip():
        problems.append("standard error: %r" % stderr[-200:])
    return problems


def main():
    program = os.path.abspath(sys.argv[1])
    failures = 0
    with tempfile.TemporaryDirectory(prefix="tap_stream_") as scratch:
        for test, options in CASES:
            problems = run_case(program, test, options, scratch)
            label = "%s %s" % (test, " ".join(options))
            for problem in problems:
                print("FAIL %s: %s" % (label, problem))
            if not problems:
                print("ok   %s" % label)
            failures += bool(problems)
        problems = run_shared(program, scratch)
        label = "%s %s" % (SHARED[0], " ".join(SHARED[1]))
        for problem in problems:
            print("FAIL %s: %s" % (label, problem))
        if not problems:
            print("ok   %s" % label)
        failures += bool(problems)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
