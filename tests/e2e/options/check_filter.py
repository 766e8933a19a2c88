"""--filter on the names fixture, sequential and under -p 2 -o.

Usage: check_filter.py SOURCE_DIR PROGRAM
A filtered run is the report of the selected tests alone, with their own
numbers and labels; a filter that selects nothing says so on standard
error and runs nothing.
"""

import sys
import tempfile

from options_common import m, names_tests, sequential_report, check_parallel

ALL = list(range(10))

# Arguments, then the numbers of the tests they select.
CASES = [
    (["-f", "io*"], [0, 1, 9]),
    (["-f=io*"], [0, 1, 9]),
    (["--filter", "io*"], [0, 1, 9]),
    (["--filter=io*"], [0, 1, 9]),
    (["-f", "io_read"], [0, 9]),
    (["-f", "9"], [9]),
    (["-f", "5:0"], [0, 5]),
    (["-f", "io*:io*:0"], [0, 1, 9]),
    (["-f", "net*-net_slow*"], [2]),
    (["-f", "io*:net*-net_slow*"], [0, 1, 2, 9]),
    (["--filter=-net*"], [0, 1, 5, 6, 7, 8, 9]),
    (["-f", "parse_x?"], [6]),
    (["-f", "parse*-parse_x1?"], [6, 8]),
    (["-f", "*_*-io*:4"], [2, 3, 6, 7]),
    (["-f", "*_slow_?"], [3, 4]),
    (["-f", "n*t*b"], [4]),
    (["-f", "*"], ALL),
    (["-f", "?*"], [0, 1, 2, 3, 4, 6, 7, 8, 9]),
    (["-u", "-f", "parse_x1", "-t", "ms"], [6]),
    (["-f", "nothing*"], []),
    (["-f", "IO*"], []),
    (["-f", "10"], []),
    (["-f=-*"], []),
]

# Words that only begin like the new options are passed over; a value
# that begins with "-" needs the "=" form, or the usage text is printed
# and the whole run follows.
UNFILTERED = [
    (["--fast", "--log", "--exclude", "--json", "-list", "-exit", "-fio*"], False),
    (["-f", "-net*"], True),
    (["--filter"], True),
]


def pattern_of(args):
    for i, arg in enumerate(args):
        if arg in ("-f", "--filter"):
            return args[i + 1]
        for form in ("-f=", "--filter="):
            if arg.startswith(form):
                return arg[len(form):]
    raise ValueError(args)


def main():
    source_dir, program = sys.argv[1], sys.argv[2]
    tests = names_tests(source_dir)
    check = m.Checker()

    def run(args):
        with tempfile.TemporaryDirectory() as work:
            result = m.run([program, "-u"] + args, cwd=work)
        check.true("%r: exit status %d, expected 0" % (args, result.returncode),
                   result.returncode == 0)
        return result.stdout.decode("utf-8", "replace"), result.stderr.decode("utf-8", "replace")

    for args, numbers in CASES:
        selected = [tests[n] for n in numbers]
        error = "" if numbers else \
            "test_t: the filter '%s' selects no test\n" % pattern_of(args)
        out, err = run(args)
        check.equal("%r: standard error" % args, error, err)
        check.equal("%r: report" % args, sequential_report(selected), m.normalise(out, "ms"))

        out, err = run(["-p", "2", "-o"] + args)
        check.equal("%r -p 2 -o: standard error" % args, error, err)
        check_parallel(check, "%r -p 2 -o" % args, out, selected)

    for args, usage in UNFILTERED:
        out, err = run(args)
        expected = (m.usage_text(program) if usage else "") + sequential_report(tests)
        check.equal("%r: standard error" % args, "", err)
        check.equal("%r: report" % args, expected, m.normalise(out, "ms"))
    check.finish()


if __name__ == "__main__":
    main()
