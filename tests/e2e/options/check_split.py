"""A program whose TESTs stand in two source files: both files number their
tests from 0. The program says so once on standard error, naming the first
test whose number is not its position, and a -p run goes sequentially, so
that tests sharing a number do not mix their verdicts.

Usage: check_split.py SOURCE_DIR PROGRAM
"""

import os
import sys
import tempfile

from options_common import m, sequential_report

FIRST = "tests/fixtures/options/split_first.cpp"
SECOND = "tests/fixtures/options/split_second.cpp"
NOTICE = ("test_t: the test at position %d is labelled '%s': all TEST declarations of a "
          "program belong in one source file%s\n")


def lines_of(source_dir, source, snippet):
    with open(os.path.join(source_dir, source), encoding="utf-8") as f:
        return [n for n, line in enumerate(f, 1) if snippet in line]


def model(source_dir):
    """name -> the test's number and body, for both files."""
    fails = lines_of(source_dir, SECOND, "EXPECT_FALSE(1)")
    return {
        "first_pass": (0, FIRST, [m.passed()]),
        "first_fail": (1, FIRST, [m.truth_failure(
            lines_of(source_dir, FIRST, "EXPECT_TRUE(0)")[0], "0", "false", "true")]),
        "first_pass_again": (2, FIRST, [m.passed(), m.passed()]),
        "second_fail": (0, SECOND, [m.truth_failure(n, "1", "true", "false") for n in fails]),
        "second_pass": (1, SECOND, [m.passed()]),
    }


def main():
    source_dir, program = sys.argv[1], sys.argv[2]
    check = m.Checker()
    tests_by_name = model(source_dir)

    def run(args):
        with tempfile.TemporaryDirectory() as work:
            result = m.run([program, "-u"] + args, cwd=work)
            check.equal("%r: files left in the working directory" % args, "",
                        "\n".join(os.listdir(work)))
        return (result.returncode, result.stdout.decode("utf-8", "replace"),
                result.stderr.decode("utf-8", "replace"))

    # The run list, in the order the linker put the two files.
    status, listed, err = run(["--list"])
    check.equal("--list: standard error", "", err)
    names = [line.split("\t")[1] for line in listed.splitlines()]
    check.equal("--list: the tests of both files", "\n".join(sorted(tests_by_name)),
                "\n".join(sorted(names)))
    tests = [m.Test(name, tests_by_name[name][0], tests_by_name[name][2], tests_by_name[name][1])
             for name in names if name in tests_by_name]
    check.equal("--list", "".join("%d\t%s\n" % (t.number, t.name) for t in tests), listed)
    clash = next((p for p, t in enumerate(tests) if t.number != p), None)
    if not check.true("no test number differs from its position", clash is not None):
        check.finish()

    expected = sequential_report(tests)
    for args, suffix in (([], ""), (["-e"], ""), (["-p", "2"], "; running sequentially"),
                         (["-p", "2", "-o", "-e"], "; running sequentially")):
        status, out, err = run(args)
        check.equal("%r: standard error" % args, NOTICE % (clash, tests[clash].label, suffix), err)
        check.equal("%r: report" % args, expected, m.normalise(out, "ms"))
        check.true("%r: exit status %d" % (args, status), status == (1 if "-e" in args else 0))
    check.finish()


if __name__ == "__main__":
    main()
