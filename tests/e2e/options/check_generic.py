"""The generic comparison forms against the typed ones: the same checks
built once with EXPECT_EQ, ASSERT_LT, ... and once with the typed form of
the tag each must pick print the same report, byte for byte.

Usage: check_generic.py GENERIC_PROGRAM TYPED_PROGRAM TESTS
TESTS is the number of tests both programs hold.
"""

import re
import sys
import tempfile

from options_common import m

THREAD_ID = re.compile(r"==threadID== \d+")


def main():
    generic, typed, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    check = m.Checker()

    def run(program, args):
        with tempfile.TemporaryDirectory() as work:
            result = m.run([program] + args, cwd=work)
        report = m.normalise(result.stdout.decode("utf-8", "surrogateescape"), "ms")
        if report.startswith("\r"):  # the progress bar, drawn as the run goes
            report = report[report.index("\n") + 1:]
        return result.returncode, THREAD_ID.sub("==threadID== <id>", report), result.stderr

    for args in (["-u", "-e"], ["-e"], ["-u", "-e", "-p", "1", "-o"]):
        status, expected, err = run(typed, args)
        check.true("%r: typed forms: exit status %d, expected 1" % (args, status), status == 1)
        check.true("%r: typed forms: %d tests, expected %d" % (args, expected.count("RUN"), count),
                   expected.count("RUN") == count)
        # The operands' side effects are counted by typed checks of calls.
        check.true("%r: typed forms: a count of calls failed" % args,
                   "Value of calls:" not in expected)
        status, actual, err = run(generic, args)
        check.true("%r: generic forms: exit status %d, expected 1" % (args, status), status == 1)
        check.equal("%r: standard error" % args, "", err.decode("utf-8", "replace"))
        check.equal("%r: report of the generic forms" % args, expected, actual)
    check.finish()


if __name__ == "__main__":
    main()
