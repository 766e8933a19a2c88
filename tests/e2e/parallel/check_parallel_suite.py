"""Run check_program's suite on worker threads and check all it prints and writes.

Usage: check_parallel_suite.py PROGRAM OPTIONS...
The options go to the program (-p N is required). Every test must run once,
with the verdict and the body lines of the sequential run; an ordered run
(-o or -s) must draw the bar, then print the worker sections in slot order
and the main section last; the log files, the save file and -r are checked
against what was printed.
"""

import os
import sys
import tempfile

import parallel_report as p

m = p.m
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import check_suite  # noqa: E402

# Test 12 prints its one line in seven writes; in a run that is not ordered
# another worker's line may come between them.
RANKS = [(0, 1), (1, 0), (2, 4), (3, 2), (4, 3), (5, 5)]
RANK_WRITES = [m.text(" [%d ]%d ," % pair) for pair in RANKS] + [m.text("p_char == BAYCDZ\n")]

# The bar for 21 tests and 80 cells, as worked out by hand.
BAR_OF_SUITE = {
    0: "[" + "#" * 4 + " " * 76 + "|4%, test N\u00b0 0/20]",
    1: "[" + "#" * 8 + " " * 72 + "|9%, test N\u00b0 1/20]",
    10: "[" + "#" * 42 + " " * 38 + "|52%, test N\u00b0 10/20]",
    19: "[" + "#" * 77 + " " * 3 + "|95%, test N\u00b0 19/20]",
    20: "[" + "#" * 80 + "|100%, test N\u00b0 20/20]",
}


def suite_tests():
    tests = {}
    for number, name, _, _, events in check_suite.SUITE:
        if number == 12:
            assert "".join(e[1] for e in events) == "".join(e[1] for e in RANK_WRITES)
            events = RANK_WRITES
        tests[number] = m.Test(name, number, events, check_suite.SOURCE)
    return tests


def value_after(options, flag):
    for i, option in enumerate(options):
        if option == flag and i + 1 < len(options):
            return options[i + 1]
    return None


def main():
    program, options = sys.argv[1], sys.argv[2:]
    workers = int(value_after(options, "-p"))
    save = value_after(options, "-s")
    ordered = "-o" in options or save is not None
    remove = "-r" in options
    colour = "-u" not in options
    unit = p.unit_of(options)
    what = "check_program " + " ".join(options)
    check = m.Checker()
    for b, drawn in BAR_OF_SUITE.items():
        assert p.expected_bar_pass(b, 21, 80) == drawn, b

    tests = suite_tests()
    with tempfile.TemporaryDirectory() as work:
        result = m.run([program] + options, cwd=work, timeout=170)
        names = p.files_in(work)
        contents = {}
        for name in names:
            with open(os.path.join(work, name), "rb") as f:
                contents[name] = f.read().decode("utf-8", "surrogateescape")
    stdout = result.stdout.decode("utf-8", "surrogateescape")
    check.true("%s: exit status %d, expected 0" % (what, result.returncode),
               result.returncode == 0)
    check.equal("%s: standard error" % what, "", result.stderr.decode("utf-8", "replace"))
    run = p.check_output(check, what, stdout, tests, workers, colour, unit, ordered)

    if ordered:
        # Bounded: about one drawing per test, not one per look.
        check.true("%s: %d bytes of bar for 21 tests" % (what, len(run.bar)),
                   len(run.bar) <= 22 * (len(BAR_OF_SUITE[20]) + 1) + 1)
    if save is not None:
        check.equal("%s: the save file against the merged logs on standard output" % what,
                    run.merged, contents.pop(save, "<no save file>"))
    if remove:
        check.equal("%s: logs left behind with -r" % what, "", "\n".join(sorted(contents)))
    else:
        p.check_logs(check, what, contents, run, workers, ordered)
    check.finish()


if __name__ == "__main__":
    main()
