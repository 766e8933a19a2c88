"""--exit-status: 1 when a test failed, the filter selected none, or a
report file (-j, -s) could not be written, 2 on an invalid -p or -w value,
0 otherwise; without it the status is always 0,
and the option never changes what is printed.

Usage: check_exit_status.py NAMES_PROGRAM THROWING_PROGRAM
"""

import os
import sys
import tempfile

from options_common import m

# A path under a regular file: no report can be written there, even as root.
UNWRITABLE = os.path.join(os.path.abspath(__file__), "report")

# Program, arguments, the status that -e gives.
CASES = [
    ("names", ["-f", "io_read:net_connect"], 0),
    ("names", ["-f", "parse_x1"], 0),       # passed, then skipped
    ("names", [], 1),
    ("names", ["-f", "io_write"], 1),
    ("names", ["-f", "nothing"], 1),
    ("names", ["-l"], 0),
    ("names", ["-h", "-f", "io_read"], 0),  # usage text, then the run
    ("names", ["-p", "2", "-f", "io_read:net_connect"], 0),
    ("names", ["-p", "2", "-o", "-f", "io_read:net_slow_b"], 1),
    ("names", ["-p", "2", "-f", "nothing"], 1),
    ("names", ["-p=0"], 2),
    ("names", ["-p", "x"], 2),
    ("names", ["-p"], 2),
    ("names", ["-w", "-3", "-f", "io_read"], 2),
    ("names", ["-w=99999999999999999999", "-f", "io_read"], 2),
    ("names", ["-p", "2", "-w", "0"], 2),
    ("names", ["-f", "io_read", "-j", "report.xml"], 0),
    ("names", ["-f", "io_read", "-j", UNWRITABLE], 1),
    ("names", ["-p", "2", "-f", "io_read", "-j", UNWRITABLE], 1),
    ("names", ["-p", "2", "-s", "saved", "-f", "io_read"], 0),
    ("names", ["-p", "2", "-s", UNWRITABLE, "-f", "io_read"], 1),
    ("throwing", ["-f", "throws"], 1),
    ("throwing", ["-p", "2", "-f", "throws"], 1),
]


def main():
    programs = {"names": sys.argv[1], "throwing": sys.argv[2]}
    check = m.Checker()

    def run(argv):
        with tempfile.TemporaryDirectory() as work:
            result = m.run(argv, cwd=work)
        return result.returncode, m.normalise(result.stdout.decode("utf-8", "replace"), "ms")

    for name, args, status in CASES:
        argv = [programs[name], "-u"] + args
        parallel = "-p" in args or any(a.startswith("-p=") for a in args)
        for where, extra in (("before", ["-e"] + args), ("after", args + ["--exit-status"])):
            code, with_e = run([programs[name], "-u"] + extra)
            check.true("%s %r, -e %s: exit status %d, expected %d" % (
                name, args, where, code, status), code == status)
        code, without_e = run(argv)
        check.true("%s %r without -e: exit status %d, expected 0" % (name, args, code),
                   code == 0)
        # Parallel reports interleave nondeterministically; the others must match.
        if not parallel or status == 2:
            check.equal("%s %r: report with -e" % (name, args), without_e, with_e)
    check.finish()


if __name__ == "__main__":
    main()
