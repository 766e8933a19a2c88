"""A program whose tests stand in three files (C and C++): every test is
numbered by its position in the run list, the checks of a helper function
count for the test that called it, and -p runs in parallel with the same
verdicts as a sequential run.

Usage: check_multi_file.py PROGRAM FOREIGN_CHECK_PROGRAM FOREIGN_CHECK_READY_PROGRAM
"""

import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import report_model as m  # noqa: E402

# position -> (name, passed checks, failed checks), in link order.
TESTS = [
    ("common", 1, 0),
    ("helper_fails", 0, 1),
    ("helper_passes", 1, 0),
    ("common", 2, 0),
    ("cpp_helper_fails", 1, 1),
    ("counted_late", 1, 0),
    ("last", 0, 1),
]
FAILED = [n for n, (_, _, failed) in enumerate(TESTS) if failed]

DONE = re.compile(r"===== DONE (\d+) tests passed from TEST\((\w+)\): test N\u00b0 (\d+)\|")
FAIL = re.compile(r"===== FAIL (\d+) tests failed from TEST\((\w+)\): test N\u00b0 (\d+)\|")
RUN = re.compile(r"====== RUN TEST\((\w+)\): test N\u00b0 (\d+)\|")


def run(args, program):
    with tempfile.TemporaryDirectory() as work:
        result = m.run([program, "-u"] + args, cwd=work)
        files = {name: open(os.path.join(work, name), "rb").read() for name in os.listdir(work)}
    return (result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8"),
            files)


def verdicts(report):
    """(name, number) -> (passed, failed) from the DONE and FAIL lines."""
    passed = {(g[1], int(g[2])): int(g[0]) for g in DONE.findall(report)}
    failed = {(g[1], int(g[2])): int(g[0]) for g in FAIL.findall(report)}
    return {key: (count, failed.get(key, 0)) for key, count in passed.items()}


def expected_verdicts(positions):
    return {(TESTS[n][0], n): (TESTS[n][1], TESTS[n][2]) for n in positions}


def check_run(check, what, args, program, positions, status_wanted):
    status, out, err, _ = run(args, program)
    check.equal("%s: standard error" % what, "", err)
    check.equal("%s: verdicts" % what, repr(sorted(expected_verdicts(positions).items())),
                repr(sorted(verdicts(out).items())))
    ran = sorted((name, int(n)) for name, n in RUN.findall(out))
    check.equal("%s: each test ran once" % what,
                repr(sorted((TESTS[n][0], n) for n in positions)), repr(ran))
    failed_count = sum(1 for n in positions if TESTS[n][2])
    check.true("%s: PASS line" % what,
               ("===== PASS %d tests\n" % (len(positions) - failed_count)) in out)
    check.equal("%s: exit status" % what, status_wanted, status)
    return out


def main():
    program, foreign, foreign_ready = sys.argv[1], sys.argv[2], sys.argv[3]
    check = m.Checker()
    everything = list(range(len(TESTS)))

    status, listed, err, _ = run(["--list"], program)
    check.equal("--list", "".join("%d\t%s\n" % (n, t[0]) for n, t in enumerate(TESTS)), listed)
    check.equal("--list: standard error", "", err)

    # Sequentially the whole report is the model's, labels by position.
    out = check_run(check, "sequential", ["-e"], program, everything, 1)
    failed_lines = "".join("===== FAIL %s\n" % m.label(TESTS[n][0], n) for n in FAILED)
    check.true("sequential: failed list in run order", failed_lines in out)

    check_run(check, "-p 3 -o", ["-p", "3", "-o", "-e"], program, everything, 1)
    check_run(check, "-p 3 unordered", ["-p", "3", "-e"], program, everything, 1)
    # A helper's check counts for its caller on every run, whichever worker runs it.
    for attempt in range(20):
        check_run(check, "-p 2, run %d" % attempt, ["-p", "2"], program, everything, 0)

    check_run(check, "--filter by name", ["--filter=helper_*", "-e"], program, [1, 2], 1)
    check_run(check, "--filter by number", ["--filter=5", "-e"], program, [5], 0)
    check_run(check, "--filter, a name of two files", ["--filter=common", "-p", "2", "-e"],
              program, [0, 3], 0)

    # JUnit: one case per test, named by the naming rule (a name that two
    # files declare takes its number).
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "report.xml")
        result = m.run([program, "-u", "-p", "3", "-j", path], cwd=work)
        check.equal("-j: exit status", 0, result.returncode)
        from junitparser import Failure, JUnitXml
        cases = {}
        for suite in JUnitXml.fromfile(path):
            for case in suite:
                cases[case.name] = any(isinstance(r, Failure) for r in case.result)
        numbered = m.numbered_names([(t[0], n) for n, t in enumerate(TESTS)])
        check.equal("-j: cases", repr(sorted((m.junit_case_name("", t[0], n, numbered)[1],
                                              bool(t[2])) for n, t in enumerate(TESTS))),
                    repr(sorted(cases.items())))

    # A check on a thread that a body started counts for that test, in a
    # sequential run as under -p, with the program's own main and with the
    # ready one (whose exit status is that of -e): the test fails, and
    # nothing is said on standard error.
    failed = "===== FAIL 2 tests failed from %s" % m.label("starts_a_checking_thread", 0)
    for ready, args in ((False, []), (False, ["-p", "2", "-e"]), (False, ["-p", "2", "-o", "-e"]),
                        (False, ["-p", "2", "-s", "saved.log"]), (True, ["-v"]),
                        (True, ["-p", "2", "-o"]), (True, ["-p", "2", "-o", "-v"]),
                        (True, ["-p", "2", "-s", "saved.log"])):
        what = "foreign check %s%r" % ("(ready main) " if ready else "", args)
        status, out, err, _ = run(args, foreign_ready if ready else foreign)
        check.true("%s: counts for the test" % what, failed in out)
        check.true("%s: one test passes, one fails" % what,
                   "===== PASS 1 tests\n" in out and "===== FAIL 1 tests, listed below:\n" in out)
        check.equal("%s: standard error" % what, "", err)
        check.equal("%s: exit status" % what, str(1 if ready or "-e" in args else 0), str(status))
    check.finish()


if __name__ == "__main__":
    main()
