"""The selective runners, on a fixture of 21 one-line tests.

Usage: check_selective.py SOURCE_DIR PROGRAM
The fixture's first argument names the selection that its main runs; the
remaining options go through parse_options, as a program that reads its
own command line would do.
"""

import os
import re
import sys
import tempfile

import report_model as m

SOURCE = "tests/fixtures/selective.cpp"


def fixture_tests(source_dir):
    """The fixture's tests, read from its one-line declarations."""
    declaration = re.compile(r"^TEST\((\w*)\) \{ ASSERT_TRUE\(([01])\); \}$")
    tests = []
    with open(os.path.join(source_dir, SOURCE), encoding="utf-8") as f:
        for line_number, line in enumerate(f, 1):
            found = declaration.match(line.rstrip("\n"))
            if not found:
                continue
            name, value = found.groups()
            events = [m.passed()] if value == "1" else [
                m.truth_failure(line_number, "0", "false", "true")]
            tests.append(m.Test(name, len(tests), events, SOURCE))
    assert len(tests) == 21, len(tests)
    return tests


def selections(t):
    """selection -> the runner calls it makes: (count shown, tests run, header shown)."""
    return {
        "some_3_3": [(2, [t[3], t[3]], True)],
        "some_99": [(1, [], True)],
        "some_7_2_5": [(3, [t[7], t[2], t[5]], True)],
        "some_3_then_3": [(1, [t[3]], True), (1, [t[3]], True)],
        "ordered_1_5_9": [(3, [t[1], t[5], t[9]], True)],
        "ordered_5_1_9": [(3, [t[5]], True)],
        "ordered_4_4": [(2, [t[4]], True)],
        "except_0_1": [(19, t[2:], True)],
        "except_5_5": [(19, t[:5] + t[6:], True)],
        "except_99": [(20, t, True)],
        "except_22_even": [(0, t[1::2], False)],
        "none": [(0, [], True), (0, [], True), (21, t, True)],
    }


# selection, options, coloured, unit
RUNS = [(name, ["-u"], False, "ms") for name in selections([None] * 21)] + [
    ("some_3_3", [], True, "ms"),
    ("except_0_1", ["-t", "ns"], True, "ns"),
    # Worker count and log options read by the program itself: the
    # selective runners stay sequential, on standard output, writing no file.
    ("some_7_2_5", ["-p", "2", "-o", "-u"], False, "ms"),
    ("some_3_then_3", ["-p=3", "-o", "-s", "saved.txt", "-r"], True, "ms"),
    ("none", ["--parallel=2", "--ordered", "-u", "-t", "s"], False, "s"),
]


def main():
    source_dir, program = sys.argv[1:3]
    tests = fixture_tests(source_dir)
    calls = selections(tests)
    check = m.Checker()
    for name, options, colour, unit in RUNS:
        process = m.Process(colour=colour, unit=unit)
        for count, run, with_header in calls[name]:
            process.runner(count, run, with_header)
        what = " ".join([name] + options)
        with tempfile.TemporaryDirectory() as work:
            result = m.run([program, name] + options, cwd=work, timeout=60)
            check.equal("%s: files written" % what, "", "\n".join(sorted(os.listdir(work))))
        check.true("%s: exit status %d, expected 0" % (what, result.returncode),
                   result.returncode == 0)
        check.equal("%s: standard error" % what, "", result.stderr.decode("utf-8", "replace"))
        check.equal("%s: report" % what, process.text(),
                    m.normalise(result.stdout.decode("utf-8", "replace"), unit))
    check.finish()


if __name__ == "__main__":
    main()
