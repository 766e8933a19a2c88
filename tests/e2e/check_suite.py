"""Run check_program and compare its whole report with the expected one.

Usage: check_suite.py PROGRAM [OPTIONS...]
The options are passed to the program; -u and -t decide the expected form.
Besides the report, the durations of the sleeping tests must fit their
busy waits: sleep(n) waits more than n - 1 and at most n seconds.
"""

import os
import sys
import tempfile

import report_model as m

SOURCE = "src/is_good.cpp"

# N°, name, checks passed / failed, and what the body prints, in order.
SUITE = [
    (0, "size_permutation2", 0, 1, [
        m.text("another size_permutation2 again\n"),
        m.truth_failure(18, "0", "false", "true")]),
    (1, "size_permutation", 1, 0, [
        m.text(" size = 3 \n"),
        m.passed(),
        m.text("test size_permutation2\n")]),
    (2, "size_permutation2", 0, 1, [
        m.text("another size_permutation2 again false\n"),
        m.truth_failure(32, "val_bool", "false", "true")]),
    (3, "size_permutation2", 0, 1, [
        m.text("test size_permutation2\n"),
        m.truth_failure(38, "val_bool", "true", "false")]),
    (4, "float_equal", 2, 1, [
        m.text("another size_permutation2 float\n"),
        m.passed(),
        m.passed(),
        m.comparison_failure(54, "a", "==", "b", "1.0000100136", "1.0000101328")]),
    (5, "double_equal", 4, 0, [
        m.text("another size_permutation2 double\n"),
        m.passed(), m.passed(), m.passed(), m.passed()]),
    (6, "", 0, 1, [
        m.truth_failure(72, "1", "true", "false")]),
    (7, "", 1, 1, [
        m.passed(),
        m.comparison_failure(83, "a", "==", "b", "4", "5")]),
    (8, "expect", 0, 1, [
        m.comparison_failure(91, "a", "==", "b", "5", "6"),
        m.skip(93, "on skip eq string")]),
    (9, "", 0, 0, [m.text("no test, only print\n")]),
    (10, "", 0, 0, [m.text("no test, only print\n")]),
    (11, "", 0, 0, [m.text("no test, only print\n")]),
    (12, "", 0, 0, [
        m.text("".join(" [%d ]%d ," % pair
                       for pair in [(0, 1), (1, 0), (2, 4), (3, 2), (4, 3), (5, 5)])),
        m.text("p_char == BAYCDZ\n")]),
    (13, "lessThan", 1, 1, [
        m.passed(),
        m.comparison_failure(132, "b", "<", "a", "2", "1")]),
] + [(n, "sleep", 0, 0, []) for n in range(14, 21)]

# Seconds that each sleeping test asks for.
SLEEPS = {7: 3, 8: 2, **{n: 2 for n in range(14, 21)}}

# The busy wait ends within a second of its start, but a shared machine
# may deschedule the process for a moment past that.
SCHEDULING_SLACK = 0.3


def expected_report(colour, unit):
    tests = []
    for number, name, passes, fails, events in SUITE:
        test = m.Test(name, number, events, SOURCE)
        assert (test.passed_checks, test.failed_checks) == (passes, fails), number
        tests.append(test)
    process = m.Process(colour=colour, unit=unit)
    process.runner(len(tests), tests)
    assert process.pass_global == 13 and process.fail_global == 8
    return process.text()


def unit_of(options):
    unit = "ms"
    for i, option in enumerate(options):
        if option == "-t" and i + 1 < len(options):
            value = options[i + 1]
            unit = "s" if value.startswith("s") else "ns" if value.startswith("n") else "ms"
    return unit


def main():
    program, options = sys.argv[1], sys.argv[2:]
    colour = "-u" not in options
    unit = unit_of(options)
    check = m.Checker()

    with tempfile.TemporaryDirectory() as work:
        result = m.run([program] + options, cwd=work, timeout=150)
        check.equal("files left in the working directory", "", "\n".join(os.listdir(work)))
    report = result.stdout.decode("utf-8", "replace")
    check.true("exit status %d, expected 0" % result.returncode, result.returncode == 0)
    check.equal("standard error", "", result.stderr.decode("utf-8", "replace"))
    check.equal("report (-u)" if not colour else "report (coloured)",
                expected_report(colour, unit), m.normalise(report, unit))

    durations = m.durations_in_seconds(report)
    for number, seconds in SLEEPS.items():
        name = next(entry[1] for entry in SUITE if entry[0] == number)
        found = durations.get(m.label(name, number), [])
        if not check.true("one duration for test %d, found %r" % (number, found),
                          len(found) == 1):
            continue
        low, high = seconds - 1, seconds + SCHEDULING_SLACK
        check.true("test %d lasted %.6f s, expected more than %d and at most %d"
                   % (number, found[0], seconds - 1, seconds),
                   low < found[0] <= high)
    check.finish()


if __name__ == "__main__":
    main()
