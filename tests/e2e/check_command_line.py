"""Command lines of a one-test program and what each must print.

Usage: check_command_line.py PROGRAM
Each case runs in an empty working directory, which must stay empty:
without a worker count no option writes a file.
"""

import os
import sys
import tempfile

import report_model as m

RUN = "run"            # the tests run, no usage text
USAGE_RUN = "usage"    # the usage text, then the tests run
INVALID = "invalid"    # the usage text and "invalid argument", no test runs

# arguments, outcome, coloured, time unit
CASES = [
    ([], RUN, True, "ms"),
    (["-u"], RUN, False, "ms"),
    (["-u", "-u"], RUN, False, "ms"),
    (["--unicolour"], RUN, False, "ms"),
    # Missing or invalid worker counts.
    (["-p"], INVALID, True, "ms"),
    (["-p", "-o"], INVALID, True, "ms"),
    (["-p", "abc"], INVALID, True, "ms"),
    (["-p", "0"], INVALID, True, "ms"),
    (["-p=0"], INVALID, True, "ms"),
    (["-p=0", "-o"], INVALID, True, "ms"),
    (["-p="], INVALID, True, "ms"),
    (["-p0"], INVALID, True, "ms"),
    (["--parallel"], INVALID, True, "ms"),
    (["--parallel=0"], INVALID, True, "ms"),
    (["-p", "99999999999999999999"], INVALID, True, "ms"),
    (["-p=99999999999999999999"], INVALID, True, "ms"),
    (["-p=9223372036854775808"], INVALID, True, "ms"),
    (["-h", "-p", "0"], INVALID, True, "ms"),
    (["-p", "abc", "-h", "-t", "s"], INVALID, True, "ms"),
    # Widths: only the bar reads them, so a sequential run is unchanged.
    (["-w100"], RUN, True, "ms"),
    (["-w=100"], RUN, True, "ms"),
    (["--width=100"], RUN, True, "ms"),
    (["-w", "100"], RUN, True, "ms"),
    (["-w=0"], RUN, True, "ms"),
    (["-w", "0"], INVALID, True, "ms"),
    (["-w"], INVALID, True, "ms"),
    (["-w", "-u"], INVALID, True, "ms"),
    (["-w", "99999999999999999999"], INVALID, True, "ms"),
    # Time units: only the first letter counts, case-sensitively.
    (["-t", "ns"], RUN, True, "ns"),
    (["-t=nanosecond"], RUN, True, "ns"),
    (["--time=n"], RUN, True, "ns"),
    (["-t", "s"], RUN, True, "s"),
    (["--time=second"], RUN, True, "s"),
    (["-t=sec"], RUN, True, "s"),
    (["--time", "seconds", "-u"], RUN, False, "s"),
    (["-t", "S"], RUN, True, "ms"),
    (["-t", "N"], RUN, True, "ms"),
    (["-t", "m"], RUN, True, "ms"),
    (["-t", "x"], RUN, True, "ms"),
    (["-t", "ns", "-t", "s"], RUN, True, "s"),
    (["-t"], USAGE_RUN, True, "ms"),
    (["-t="], USAGE_RUN, True, "ms"),
    (["-t", "-u"], USAGE_RUN, False, "ms"),
    (["-t", "s", "-t"], USAGE_RUN, True, "s"),
    # Log options without a worker count: accepted, and no file is written.
    (["-o"], RUN, True, "ms"),
    (["-r"], RUN, True, "ms"),
    (["-s=out.txt"], RUN, True, "ms"),
    (["-s", "out.txt"], RUN, True, "ms"),
    (["--savelog=out.txt"], RUN, True, "ms"),
    (["-s=", "out.txt"], RUN, True, "ms"),
    (["-o", "-r", "-s", "out.txt", "-u"], RUN, False, "ms"),
    (["-s"], USAGE_RUN, True, "ms"),
    (["-s", "-o"], USAGE_RUN, True, "ms"),
    # Help, in any spelling of its letter.
    (["-h"], USAGE_RUN, True, "ms"),
    (["--help"], USAGE_RUN, True, "ms"),
    (["-hello"], USAGE_RUN, True, "ms"),
    (["--hat", "-u"], USAGE_RUN, False, "ms"),
    (["-h", "-h"], USAGE_RUN, True, "ms"),
    # Words that name no option are passed over.
    (["foo"], RUN, True, "ms"),
    (["-x"], RUN, True, "ms"),
    (["-"], RUN, True, "ms"),
    (["--"], RUN, True, "ms"),
    (["foo", "-x", "-u", "bar", "-t", "ns"], RUN, False, "ns"),
]


def expected(program, outcome, colour, unit):
    if outcome == INVALID:
        return m.usage_text(program, invalid=True)
    text = m.usage_text(program) if outcome == USAGE_RUN else ""
    process = m.Process(colour=colour, unit=unit)
    process.runner(1, [m.Test("trivial", 0, [m.passed()], "tests/fixtures/one_test.cpp")])
    return text + process.text()


def main():
    program = sys.argv[1]
    check = m.Checker()
    for arguments, outcome, colour, unit in CASES:
        case = " ".join(arguments) or "(no arguments)"
        with tempfile.TemporaryDirectory() as work:
            result = m.run([program] + arguments, cwd=work, timeout=30)
            check.equal("%s: files written" % case, "", "\n".join(sorted(os.listdir(work))))
        check.true("%s: exit status %d, expected 0" % (case, result.returncode),
                   result.returncode == 0)
        check.equal("%s: standard error" % case, "", result.stderr.decode("utf-8", "replace"))
        check.equal("%s: standard output" % case, expected(program, outcome, colour, unit),
                    m.normalise(result.stdout.decode("utf-8", "replace"), unit))
    check.finish()


if __name__ == "__main__":
    main()
