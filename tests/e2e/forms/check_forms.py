"""The value forms in C11 and in C++: every form passing and failing, with
its whole report, sequentially in both colour modes and on two ordered
worker threads. Addresses are masked.

Usage: check_forms.py SOURCE_DIR LANGUAGE PROGRAM
LANGUAGE is c or cpp.
"""

import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "parallel"))
import parallel_report as p  # noqa: E402
import report_model as m  # noqa: E402
from check_fixtures import line_of  # noqa: E402

SHARED = "tests/fixtures/forms/value_cases.h"
CPP = "tests/fixtures/forms/value_forms.cpp"
ADDRESS = re.compile(r"0x[0-9a-f]+")
A = "<address>"


def fail(at, expected, *lines):
    return m.failure(at(expected[0]), expected[1], lines)


def shared_tests(at):
    ok = m.passed()
    v = "Value of "
    return [
        ("near", [
            ok,
            fail(at, ("EXPECT_NEAR(1.0, 1.5, 0.25)", "(1.0) near (1.5) within (0.25)"),
                 v + "1.0: 1", v + "1.5: 1.5", v + "0.25: 0.25", "Difference: 0.5"),
            fail(at, ("EXPECT_NEAR(f, 0.25, 0.125L)", "(f) near (0.25) within (0.125L)"),
                 v + "f: 0.5", v + "0.25: 0.25", v + "0.125L: 0.125", "Difference: 0.25"),
            fail(at, ("EXPECT_NEAR(nan, nan, 1.0)", "(nan) near (nan) within (1.0)"),
                 v + "nan: nan", v + "nan: nan", v + "1.0: 1", "Difference: nan"),
            ok, ok,
            # %g with round-trip digits: no 300 digits, no zeros for 1e-128.
            fail(at, ("ASSERT_NEAR(1e300", "(1e300) near (-1e-128) within (1e299)"),
                 v + "1e300: 1.0000000000000001e+300", v + "-1e-128: -1.0000000000000001e-128",
                 v + "1e299: 1.0000000000000001e+299",
                 "Difference: 1.0000000000000000525e+300"),
        ]),
        ("ulps", [
            ok,
            fail(at, ("EXPECT_FLOAT_EQ(1.0f, 1.0f + 5", "(1.0f) == (1.0f + 5 * FLT_EPSILON) within 4 ULPs"),
                 v + "1.0f: 1", v + "1.0f + 5 * FLT_EPSILON: 1.0000006"),
            ok, ok, ok,
            fail(at, ("EXPECT_DOUBLE_EQ(nan, nan)", "(nan) == (nan) within 4 ULPs"),
                 v + "nan: nan", v + "nan: nan"),
            fail(at, ("EXPECT_DOUBLE_EQ(1.0, 1.0 + 5", "(1.0) == (1.0 + 5 * DBL_EPSILON) within 4 ULPs"),
                 v + "1.0: 1", v + "1.0 + 5 * DBL_EPSILON: 1.0000000000000011"),
            fail(at, ("ASSERT_DOUBLE_EQ(1e-128, 1e300)", "(1e-128) == (1e300) within 4 ULPs"),
                 v + "1e-128: 1.0000000000000001e-128", v + "1e300: 1.0000000000000001e+300"),
        ]),
        ("bytes", [
            ok,
            fail(at, ("EXPECT_MEM_EQ(a, other, sizeof a)", "(a) == (other) over (sizeof a) bytes"),
                 v + "sizeof a: 20", "First difference at offset 12",
                 "Bytes of a from offset 4: 04 05 06 07 08 09 0a 0b [0c] 0d 0e 0f 10 11 12 13",
                 "Bytes of other from offset 4: 04 05 06 07 08 09 0a 0b [ff] 0d 0e 0f 10 11 12 13"),
            ok,
            fail(at, ("EXPECT_MEM_NE(a, same, 4)", "(a) != (same) over (4) bytes"),
                 v + "4: 4", "No byte differs", "Bytes of both from offset 0: 00 01 02 03"),
            ok,
            fail(at, ("EXPECT_MEM_NE(a, other, 0)", "(a) != (other) over (0) bytes"),
                 v + "0: 0", "No byte differs"),
            fail(at, ("EXPECT_MEM_EQ(NULL, a, 4)", "(NULL) == (a) over (4) bytes"),
                 v + "4: 4", v + "NULL: NULL"),
            fail(at, ('ASSERT_MEM_EQ("abc"', '("abc") == ("abd") over (3) bytes'),
                 v + "3: 3", "First difference at offset 2",
                 'Bytes of "abc" from offset 0: 61 62 [63]', 'Bytes of "abd" from offset 0: 61 62 [64]'),
        ]),
        # The user's guarded EXPECT_NULL would print a truth failure.
        ("nulls", [
            ok, ok,
            fail(at, ("EXPECT_NULL(p)", "(p) == NULL"), v + "p: " + A),
            fail(at, ("EXPECT_NOT_NULL(none)", "(none) != NULL"), v + "none: (nil)"),
            fail(at, ("ASSERT_NULL(p)", "(p) == NULL"), v + "p: " + A),
        ]),
        ("pointers", [
            ok,
            fail(at, ("EXPECT_EQ(p, none)", "(p) == (none)"), v + "p: " + A, v + "none: (nil)"),
            ok, ok,
            fail(at, ("EXPECT_EQ(0, p)", "(0) == (p)"), v + "0: (nil)", v + "p: " + A),
            fail(at, ("EXPECT_EQ(u1, u2)", "(u1) == (u2)"), v + "u1: " + A, v + "u2: " + A),
            ok,
            fail(at, ("EXPECT_EQ(text, NULL)", "(text) == (NULL)"), v + "text: abc", v + "NULL: (null)"),
            fail(at, ("ASSERT_NE(p, cp)", "(p) != (cp)"), v + "p: " + A, v + "cp: " + A),
        ]),
        ("integers", [
            ok,
            fail(at, ("EXPECT_EQ(low, 1LL)", "(low) == (1LL)"),
                 v + "low: -9223372036854775808", v + "1LL: 1"),
            ok,
            fail(at, ("EXPECT_EQ(high, 0)", "(high) == (0)"),
                 v + "high: 18446744073709551615", v + "0: 0"),
            ok,
            fail(at, ("EXPECT_EQ(c, red)", "(c) == (red)"), v + "c: 1", v + "red: 0"),
            fail(at, ("EXPECT_EQ(b, false)", "(b) == (false)"), v + "b: 1", v + "false: 0"),
        ]),
        ("once", [
            fail(at, ("EXPECT_NEAR(counted(1.0)", "(counted(1.0)) near (counted(2.0)) within (counted(0.5))"),
                 v + "counted(1.0): 1", v + "counted(2.0): 2", v + "counted(0.5): 0.5", "Difference: 1"),
            ok, ok,
            fail(at, ("EXPECT_DOUBLE_EQ(counted(1.0)", "(counted(1.0)) == (counted(2.0)) within 4 ULPs"),
                 v + "counted(1.0): 1", v + "counted(2.0): 2"),
            ok, ok, ok,
            fail(at, ("EXPECT_EQ(counted_pointer(&x)", "(counted_pointer(&x)) == (counted_pointer(bytes))"),
                 v + "counted_pointer(&x): " + A, v + "counted_pointer(bytes): " + A),
            ok,
        ]),
    ]


def cpp_tests(at):
    ok = m.passed()
    v = "Value of "
    boom = "Actual: it throws std::runtime_error, what(): boom"
    nothing = "Actual: it throws nothing"
    return [
        ("texts", [
            ok,
            fail(at, ('EXPECT_EQ(s, std::string_view("abd"))', '(s) == (std::string_view("abd"))'),
                 v + "s: abc", v + 'std::string_view("abd"): abd'),
            ok, ok,
            fail(at, ("EXPECT_EQ(z1, z2)", "(z1) == (z2)"), v + "z1: a\\0b", v + "z2: a\\0c"),
            fail(at, ('EXPECT_GE(std::string_view("ab"), s)', '(std::string_view("ab")) >= (s)'),
                 v + 'std::string_view("ab"): ab', v + "s: abc"),
        ]),
        ("cpp_operands", [
            fail(at, ("EXPECT_EQ(shade::dark", "(shade::dark) == (shade::light)"),
                 v + "shade::dark: 1", v + "shade::light: 0"),
            ok, ok,
            fail(at, ("EXPECT_EQ(nullptr, p)", "(nullptr) == (p)"), v + "nullptr: (nil)", v + "p: " + A),
            fail(at, ("EXPECT_EQ(p, NULL)", "(p) == (NULL)"), v + "p: " + A, v + "NULL: (nil)"),
        ]),
        ("throws", [
            ok, ok,
            fail(at, ("EXPECT_THROW(throws_boom(), std::logic_error)",
                      "(throws_boom()) throws (std::logic_error)"), boom),
            fail(at, ("EXPECT_THROW((void)0", "((void)0) throws (std::exception)"), nothing),
            ok,
            fail(at, ("EXPECT_NO_THROW(throw 42)", "(throw 42) throws nothing"),
                 "Actual: it throws int"),
            ok,
            fail(at, ("EXPECT_ANY_THROW((void)0)", "((void)0) throws"), nothing),
            ok,
            fail(at, ("ASSERT_NO_THROW(throws_boom())", "(throws_boom()) throws nothing"), boom),
        ]),
        ("stops_on_throw", [
            fail(at, ("ASSERT_THROW((void)0", "((void)0) throws (std::exception)"), nothing)]),
        ("stops_on_any_throw", [
            fail(at, ("ASSERT_ANY_THROW((void)0)", "((void)0) throws"), nothing)]),
    ]


def main():
    source_dir, language, program = sys.argv[1:4]

    def at_in(source):
        def at(snippet):
            return line_of(source_dir, source, snippet)
        return at

    named = [(SHARED, t) for t in shared_tests(at_in(SHARED))]
    if language == "cpp":
        named += [(CPP, t) for t in cpp_tests(at_in(CPP))]
    tests = {n: m.Test(name, n, events, source) for n, (source, (name, events)) in enumerate(named)}
    check = m.Checker()

    for colour in (False, True):
        options = [] if colour else ["-u"]
        process = m.Process(colour=colour)
        process.runner(len(tests), [tests[n] for n in sorted(tests)])
        with tempfile.TemporaryDirectory() as work:
            result = m.run([program] + options, cwd=work, timeout=60)
        what = "%s %s" % (language, " ".join(options))
        check.equal("%s: standard error" % what, "", result.stderr.decode("utf-8", "replace"))
        check.equal("%s: report" % what, process.text(),
                    ADDRESS.sub(A, m.normalise(result.stdout.decode("utf-8", "replace"), "ms")))

    for options in (["-p", "2", "-o", "-u"], ["-p", "2", "-o"]):
        argv = [program] + options
        with tempfile.TemporaryDirectory() as work:
            result = m.run(argv, cwd=work, timeout=60)
        what = "%s %s" % (language, " ".join(options))
        check.true("%s: exit status %d" % (what, result.returncode), result.returncode == 0)
        check.equal("%s: standard error" % what, "", result.stderr.decode("utf-8", "replace"))
        stdout = ADDRESS.sub(A, result.stdout.decode("utf-8", "surrogateescape"))
        p.check_output(check, what, stdout, tests, workers=2, colour="-u" not in options,
                       unit="ms", ordered=True)
    check.finish()


if __name__ == "__main__":
    main()
