"""JUNIT_OUTPUT_DIR of test_t_discover_tests: every discovered test, run by
ctest as a process of its own, wrote one JUnit file of its own into the
folder, holding that test alone, named after its CTest name (never its
number), so that two discovery calls with other prefixes share no file.

Usage: check_junit_dir.py DIR CTEST_NAME=CASE_NAME...
"""

import hashlib
import os
import re
import sys

from junitparser import JUnitXml


def file_name(test):
    """The file of the CTest test `test`: its name in characters safe for
    a file name, and when changed the first 8 digits of its MD5."""
    safe = re.sub(r"[^A-Za-z0-9._-]", "_", test)[:200]
    if safe != test:
        safe += "_" + hashlib.md5(test.encode()).hexdigest()[:8]
    return safe + ".xml"


def main():
    folder, expected = sys.argv[1], [a.split("=", 1) for a in sys.argv[2:]]
    failures = []
    names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    wanted = sorted(file_name(test) for test, _ in expected)
    if names != wanted:
        failures.append("folder holds %r, expected %r" % (names, wanted))
    for test, case_name in expected:
        path = os.path.join(folder, file_name(test))
        if not os.path.exists(path):
            continue
        cases = [case.name for suite in JUnitXml.fromfile(path) for case in suite]
        if cases != [case_name]:
            failures.append("%s: cases %r, expected [%r]" % (path, cases, case_name))
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
