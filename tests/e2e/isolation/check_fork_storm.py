"""A process forked by a body writes no line of the report.

Usage: check_fork_storm.py STORM

STORM is the fixture whose body forks 300 times, each forked process
printing a line and calling exit, while the seven other workers end with
long reports still in their buffers. Each run, repeated, shows every
report line once, every forked process's line once and one summary.
"""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import report_model as m  # noqa: E402

ROUNDS = 30
PRINTING_TESTS = 7
LINES_PER_TEST = 1500
FORKS = 300


def problems_of(out, status):
    found = []
    if status != 0:
        found.append("exit status %d" % status)
    runs = out.count("====== RUN ")
    if runs != PRINTING_TESTS + 1:
        found.append("%d RUN lines" % runs)
    summaries = len(re.findall(r"^========== 8 tests ran on 8 threads\.", out, re.M))
    if summaries != 1:
        found.append("%d summaries" % summaries)
    for test in range(1, PRINTING_TESTS + 1):
        lines = re.findall(r"^test %d, report line (\d{4}) " % test, out, re.M)
        if lines != ["%04d" % k for k in range(LINES_PER_TEST)]:
            found.append("test %d: %d report lines, not each once in order" % (test, len(lines)))
    forked = sorted(int(k) for k in re.findall(r"printed by forked process (\d+)\n", out))
    if forked != list(range(FORKS)):
        found.append("%d lines of forked processes, not each once" % len(forked))
    return found


def main():
    program = sys.argv[1]
    check = m.Checker()
    for round_ in range(ROUNDS):
        with tempfile.TemporaryDirectory() as work:
            r = subprocess.run([program, "-u", "-p", "8"], cwd=work, capture_output=True,
                               timeout=60)
        found = problems_of(r.stdout.decode("utf-8", "replace"), r.returncode)
        check.true("-p 8, round %d: %s" % (round_, "; ".join(found)), not found)
    check.finish()


if __name__ == "__main__":
    main()
