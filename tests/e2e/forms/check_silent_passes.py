"""The counts of passing and failing checks where no pass line is printed
(the ready main's default, -q, on workers, isolated, with a JUnit report
and under TAP) are those of a run that prints every pass line (-v).

Usage: check_silent_passes.py PROGRAM
"""

import os
import re
import subprocess
import sys
import tempfile

# test: (passing checks, failing checks), as silent_cases.h says.
EXPECTED = {
    "all_pass": (5, 0),
    "mixed": (6, 3),
    "floating_and_text": (4, 2),
    "generic": (2, 1),
    "started_thread": (3, 1),
    "fatal_after_passes": (2, 2),
}
DONE = re.compile(r"===== DONE (\d+) tests passed from TEST\((\w+)\)")
FAILED = re.compile(r"===== FAIL (\d+) tests failed from TEST\((\w+)\)")
PASS_LINE = " 1 test passed from "


def counts(text):
    found = {}
    for passed, name in DONE.findall(text):
        found.setdefault(name, [None, 0])[0] = int(passed)
    for failed, name in FAILED.findall(text):
        found.setdefault(name, [None, 0])[1] = int(failed)
    return {name: tuple(c) for name, c in found.items()}


def main(program):
    errors = []
    # (arguments, pass lines printed, passing tests' lines shown)
    runs = [(["-v"], True, True), ([], False, True), (["-q"], False, False),
            (["-p", "2"], False, True), (["-p", "2", "-o", "-q"], False, False),
            (["--isolate"], False, True), (["--isolate", "-q"], False, False)]
    with tempfile.TemporaryDirectory() as work:
        junit = os.path.join(work, "report.xml")
        runs.append(([f"--junit={junit}"], False, True))
        for args, pass_lines, all_shown in runs:
            run = subprocess.run([program, *args], cwd=work, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=60)
            text = run.stdout.decode("utf-8", "replace")
            want = {name: c for name, c in EXPECTED.items() if all_shown or c[1] > 0}
            got = counts(text)
            if got != want:
                errors.append(f"{args}: counts {got}, expected {want}")
            if (PASS_LINE in text) != pass_lines:
                errors.append(f"{args}: pass lines {'missing' if pass_lines else 'printed'}")
            if run.returncode != 1:
                errors.append(f"{args}: exit status {run.returncode}, expected 1")
    for error in errors:
        print(error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1])))
