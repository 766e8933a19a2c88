"""JUNIT_OUTPUT_DIR of test_t_discover_tests: every discovered test, run by
ctest as a process of its own, wrote one JUnit file of its own into the
folder, holding that test alone.

Usage: check_junit_dir.py DIR PROGRAM_NAME NUMBER...
"""

import os
import sys

from junitparser import JUnitXml


def main():
    folder, program, numbers = sys.argv[1], sys.argv[2], [int(n) for n in sys.argv[3:]]
    failures = []
    for number in numbers:
        path = os.path.join(folder, "%s-filter-%d.xml" % (program, number))
        if not os.path.exists(path):
            failures.append("missing: %s (folder holds %s)" % (
                path, sorted(os.listdir(folder)) if os.path.isdir(folder) else "nothing"))
            continue
        cases = [case.name for suite in JUnitXml.fromfile(path) for case in suite]
        if len(cases) != 1 or not cases[0].endswith(".%d" % number):
            failures.append("%s: cases %r, expected the one of test %d" % (path, cases, number))
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
