"""Run one fixture program and compare its whole report with the expected one.

Usage: check_fixtures.py SOURCE_DIR CASE PROGRAM
CASE names a fixture below; each runs in an empty working directory that
must stay empty (sequential runs write no file).
"""

import os
import sys
import tempfile

import report_model as m


def line_of(source_dir, source, snippet):
    """The line on which `snippet` stands, which must be once in the file."""
    with open(os.path.join(source_dir, source), encoding="utf-8") as f:
        found = [n for n, line in enumerate(f, 1) if snippet in line]
    if len(found) != 1:
        raise SystemExit("%r stands on lines %r of %s" % (snippet, found, source))
    return found[0]


class Case:
    """What one run prints: `build(process, at)` writes the expected report,
    `at(snippet)` giving a line of the fixture's source."""

    def __init__(self, source, build, options=(), colours=(True, False), runs_argv=()):
        self.source = source
        self.build = build
        self.options = list(options)
        self.colours = colours
        self.runs_argv = list(runs_argv)


def no_test(process, at):
    process.runner(0, [])


def no_check(process, at):
    process.runner(1, [m.Test("quiet", 0, [m.text("nothing checked here\n")], at.source)])


def throwing(process, at):
    process.runner(4, [
        m.Test("before", 0, [m.passed()], at.source),
        m.Test("throws", 1, [m.text("about to throw\n"), m.passed(),
                             m.exception("boom")], at.source),
        m.Test("throws_int", 2, [m.exception("unknown exception")], at.source),
        m.Test("after", 3, [m.passed()], at.source),
    ])


def null_string(process, at):
    process.runner(1, [m.Test("null_text", 0, [
        m.comparison_failure(at("EXPECT_EQ_TYPE_STRING(none, abc)"),
                             "none", "==", "abc", "(null)", "abc"),
        m.passed(),
        m.comparison_failure(at("EXPECT_EQ_TYPE_STRING(abc, none)"),
                             "abc", "==", "none", "abc", "(null)"),
        m.comparison_failure(at("EXPECT_EQ_TYPE_STRING(NULL, abc)"),
                             "NULL", "==", "abc", "(null)", "abc"),
    ], at.source)])


def named_checks(process, at):
    # Outside a parallel run, and for a number beyond the run list, the
    # named checks count for the test that is running.
    process.runner(2, [
        m.Test("beyond_the_list", 0,
               [m.silent_failure(), m.silent_pass(), m.silent_pass()], at.source),
        m.Test("own_number", 1, [m.silent_failure(), m.silent_pass()], at.source),
    ])


def c11(process, at):
    process.runner(3, [
        m.Test("c_truth", 0, [
            m.passed(),
            m.truth_failure(at("EXPECT_FALSE(true)"), "true", "true", "false"),
            m.text("printed from C: 42\n"),
        ], at.source),
        m.Test("c_compare", 1, [
            m.passed(),
            m.comparison_failure(at("EXPECT_EQ_TYPE_INT(a, b)"), "a", "==", "b", "2", "3"),
            m.passed(),
            m.passed(),
            m.comparison_failure(at("ASSERT_NE_TYPE_DOUBLE(0.5, 0.5)"), "0.5", "!=", "0.5",
                                 "0." + "5" + "0" * 29, "0." + "5" + "0" * 29),
        ], at.source),
        m.Test("c_skip", 2, [m.skip(at('SKIP("from C")'), "from C")], at.source),
    ])


CASES = {
    "no_test": Case("tests/fixtures/no_test.cpp", no_test),
    "no_check": Case("tests/fixtures/no_check.cpp", no_check),
    "throwing": Case("tests/fixtures/throwing.cpp", throwing),
    "null_string": Case("tests/fixtures/null_string.cpp", null_string),
    "named_checks": Case("tests/fixtures/named_checks.cpp", named_checks),
    "c11": Case("tests/fixtures/c11_suite.c", c11),
}


def main():
    source_dir, name, program = sys.argv[1:4]
    case = CASES[name]

    def at(snippet):
        return line_of(source_dir, case.source, snippet)
    at.source = case.source

    check = m.Checker()
    for colour in case.colours:
        options = case.options + ([] if colour else ["-u"])
        process = m.Process(colour=colour)
        case.build(process, at)
        with tempfile.TemporaryDirectory() as work:
            result = m.run([program] + options, cwd=work, timeout=60)
            check.equal("files written", "", "\n".join(sorted(os.listdir(work))))
        what = "%s %s" % (name, " ".join(options))
        check.true("%s: exit status %d, expected 0" % (what, result.returncode),
                   result.returncode == 0)
        check.equal("%s: standard error" % what, "", result.stderr.decode("utf-8", "replace"))
        check.equal("%s: report" % what, process.text(),
                    m.normalise(result.stdout.decode("utf-8", "replace"), "ms"))
    check.finish()


if __name__ == "__main__":
    main()
