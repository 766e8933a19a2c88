"""--list of check_program: each test's number, a tab and its name, one a
line in run-list order, empty names included; nothing runs.

Usage: check_list.py PROGRAM
"""

import os
import sys
import tempfile

from options_common import m
from check_suite import SUITE

# Other options beside --list change nothing: it runs no test at all,
# so no parallel run writes its logs either.
ARGUMENTS = [["--list"], ["-l"], ["-l", "-e"], ["-u", "--list", "-t", "s"],
             ["-p", "2", "-o", "-l"]]


def main():
    program = sys.argv[1]
    check = m.Checker()
    expected = "".join("%d\t%s\n" % (number, name) for number, name, *_ in SUITE)
    check.true("the suite has 21 tests numbered 0 to 20",
               [entry[0] for entry in SUITE] == list(range(21)))
    for args in ARGUMENTS:
        with tempfile.TemporaryDirectory() as work:
            result = m.run([program] + args, cwd=work, timeout=30)
            check.equal("%r: files left in the working directory" % args, "",
                        "\n".join(os.listdir(work)))
        check.equal("%r: standard output" % args, expected, result.stdout.decode("utf-8"))
        check.equal("%r: standard error" % args, "", result.stderr.decode("utf-8"))
        check.true("%r: exit status %d, expected 0" % (args, result.returncode),
                   result.returncode == 0)
    check.finish()


if __name__ == "__main__":
    main()
