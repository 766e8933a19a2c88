"""test_t_discover_tests as ctest sees it.

project: configures and builds tests/fixtures/discovery (a stand-in program
whose --list has fixture, table, disabled, repeated, empty and odd names)
with shard variables exported, and checks the registered names, commands
and properties, a ctest run with the same variables exported, the
TEST_LIST variable, the names after a test is added at the head of the
listing, a listing after a banner, and a program that prints no listing or
whose listing fails.

suite: the discovered tests of check_program in this build tree.

Usage: check_discovery.py project SOURCE_DIR CMAKE CTEST GENERATOR C_COMPILER
       check_discovery.py suite CTEST BUILD_DIR CHECK_PROGRAM
"""

import json
import os
import re
import subprocess
import sys
import tempfile

import report_model as m

CLEARED = ["TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX", "TEST_SHARD_STATUS_FILE",
           "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "TESTBRIDGE_TEST_ONLY",
           "XML_OUTPUT_FILE", "TEST_PREMATURE_EXIT_FILE"]
CLEARING = ["%s=unset:" % v for v in CLEARED]

# What a CI might export while the project is built and tested.
SHARD_ENVIRONMENT = {"TEST_TOTAL_SHARDS": "2", "TEST_SHARD_INDEX": "1",
                     "GTEST_TOTAL_SHARDS": "2", "GTEST_SHARD_INDEX": "1",
                     "TEST_SHARD_STATUS_FILE": "shard_status",
                     "TESTBRIDGE_TEST_ONLY": "alpha", "XML_OUTPUT_FILE": "out.xml",
                     "TEST_PREMATURE_EXIT_FILE": "premature"}

# (CTest name, test number, what else): "table" for the second call's tests
# (no prefix, label table, FAKE_EXTRA set, a timeout), "disabled", "skips".
LISTING_1 = [
    ("t.fake_list.alpha", 0, ""),
    ("t.fake_list.repeated.1", 1, ""),
    ("t.fake_list..2", 2, ""),
    ("t.fake_list.db.insert", 3, ""),
    ("t.fake_list.DISABLED_later", 6, "disabled"),
    ("t.fake_list.repeated.7", 7, ""),
    ("t.fake_list.semi;colon", 8, ""),
    ("t.fake_list.repeated.1.11", 11, ""),
    ("t.fake_list.skipping", 12, "skips"),
    ('t.fake_list.$dollar {x} "q" \\b #c', 13, ""),
    ("fake_list.square[0]", 4, "table"),
    ("fake_list.square[12]", 5, "table"),
    ("fake_list.open[bracket", 9, "table"),
    ("fake_list.close]==]bracket", 10, "table"),
]
# The same with a test put first: every number moves, the unique names stay;
# "repeated.1" no longer equals a numbered name.
LISTING_2 = [
    ("t.fake_list.newcomer", 0, ""),
    ("t.fake_list.alpha", 1, ""),
    ("t.fake_list.repeated.2", 2, ""),
    ("t.fake_list..3", 3, ""),
    ("t.fake_list.db.insert", 4, ""),
    ("t.fake_list.DISABLED_later", 7, "disabled"),
    ("t.fake_list.repeated.8", 8, ""),
    ("t.fake_list.semi;colon", 9, ""),
    ("t.fake_list.repeated.1", 12, ""),
    ("t.fake_list.skipping", 13, "skips"),
    ('t.fake_list.$dollar {x} "q" \\b #c', 14, ""),
    ("fake_list.square[0]", 5, "table"),
    ("fake_list.square[12]", 6, "table"),
    ("fake_list.open[bracket", 10, "table"),
    ("fake_list.close]==]bracket", 11, "table"),
]

# check_program's tests: (name, number, meant to fail).
SUITE = [
    ("size_permutation", 1, False), ("double_equal", 5, False), ("", 9, False),
    ("", 10, False), ("", 11, False), ("", 12, False),
    ("sleep", 14, False), ("sleep", 15, False), ("sleep", 16, False), ("sleep", 17, False),
    ("sleep", 18, False), ("sleep", 19, False), ("sleep", 20, False),
    ("size_permutation2", 0, True), ("size_permutation2", 2, True),
    ("size_permutation2", 3, True), ("float_equal", 4, True), ("", 6, True), ("", 7, True),
    ("expect", 8, True), ("lessThan", 13, True),
]
SUITE_NAMES = [
    "size_permutation", "double_equal", ".9", ".10", ".11", ".12",
    "sleep.14", "sleep.15", "sleep.16", "sleep.17", "sleep.18", "sleep.19", "sleep.20",
    "size_permutation2.0", "size_permutation2.2", "size_permutation2.3", "float_equal",
    ".6", ".7", "expect", "lessThan",
]

STATUS = re.compile(r"Test +#\d+: (.*?) \.+(?:\*+| +)(Passed|Skipped|Not Run \(Disabled\)|"
                    r"Failed|\S.*)")


def run(argv, env=None, cwd=None, timeout=120):
    return subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout)


def registered(ctest, build, args=()):
    """The tests that ctest reads in `build`: {name: (command, properties)},
    in ctest's order."""
    result = run([ctest, "--test-dir", build, "-N", "--show-only=json-v1"] + list(args),
                 timeout=60)
    if result.returncode != 0:
        sys.exit("ctest -N failed:\n" + result.stderr.decode("utf-8", "replace"))
    tests = {}
    for test in json.loads(result.stdout.decode("utf-8"))["tests"]:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        tests[test["name"]] = (test.get("command", []), properties)
    return tests


def check_listing(check, what, tests, expected, program, build):
    check.equal(what + ": registered names", "\n".join(n for n, _, _ in expected),
                "\n".join(tests))
    for name, number, kind in expected:
        if name not in tests:
            continue
        command, properties = tests[name]
        # The table's TIMEOUT 30 comes back as a --timeout of 95 % of it.
        extra = ["--timeout=28.500"] if kind == "table" else ["-u"]
        check.equal("%s: command of %s" % (what, name),
                    repr([program, "--filter=%d" % number, "--exit-status"] + extra),
                    repr(command))
        wanted = {"SKIP_RETURN_CODE": 77, "WORKING_DIRECTORY": build,
                  "ENVIRONMENT_MODIFICATION": CLEARING}
        if kind == "disabled":
            wanted["DISABLED"] = True
        if kind == "table":
            wanted["ENVIRONMENT_MODIFICATION"] = CLEARING + ["FAKE_EXTRA=set:table"]
            wanted["LABELS"] = ["table"]
            wanted["TIMEOUT"] = 30.0
        check.equal("%s: properties of %s" % (what, name),
                    json.dumps(wanted, sort_keys=True, indent=1),
                    json.dumps(properties, sort_keys=True, indent=1))


def project(source_dir, cmake, ctest, generator, compiler):
    check = m.Checker()
    environment = dict(os.environ, **SHARD_ENVIRONMENT)
    with tempfile.TemporaryDirectory() as work:
        build = os.path.join(work, "build")
        program = os.path.join(build, "fake_list")

        def configure_and_build(listing):
            for argv in ([cmake, "-S", os.path.join(source_dir, "tests/fixtures/discovery"),
                          "-B", build, "-G", generator, "-DCMAKE_C_COMPILER=" + compiler,
                          "-DTEST_T_MODULE_DIR=" + os.path.join(source_dir, "cmake"),
                          "-DFAKE_LISTING=%d" % listing],
                         [cmake, "--build", build]):
                result = run(argv, env=environment, cwd=work, timeout=240)
                if result.returncode != 0:
                    return result
            return result

        result = configure_and_build(1)
        check.true("listing 1: the build failed:\n" + result.stdout.decode() +
                   result.stderr.decode(), result.returncode == 0)
        check_listing(check, "listing 1", registered(ctest, build), LISTING_1, program, build)

        # Run with the shard variables exported: the stand-in fails a test
        # that sees one of them.
        result = run([ctest, "--test-dir", build, "-j4"], env=environment)
        output = result.stdout.decode("utf-8", "replace")
        statuses = dict(STATUS.findall(output))
        expected = {name: {"disabled": "Not Run (Disabled)", "skips": "Skipped"}.get(
            kind, "Passed") for name, _, kind in LISTING_1}
        check.equal("listing 1: ctest's verdicts",
                    json.dumps(expected, sort_keys=True, indent=1),
                    json.dumps(statuses, sort_keys=True, indent=1))
        check.true("listing 1: ctest exited with %d:\n%s" % (result.returncode, output),
                   result.returncode == 0)

        # TEST_LIST as a project's own file reads it, ";" and all.
        with open(os.path.join(build, "test_list.txt"), encoding="utf-8") as f:
            check.equal("listing 1: fake_list_TESTS",
                        "".join(n + "\n" for n, _, k in LISTING_1 if k != "table"), f.read())

        # A test added at the head renames only the numbered names.
        result = configure_and_build(2)
        check.true("listing 2: the build failed:\n" + result.stdout.decode() +
                   result.stderr.decode(), result.returncode == 0)
        tests = registered(ctest, build)
        check_listing(check, "listing 2", tests, LISTING_2, program, build)
        kept = [n for n, number, _ in LISTING_1 if not n.endswith(".%d" % number)]
        check.equal("listing 2: the unique names of listing 1",
                    "\n".join(kept), "\n".join(n for n in kept if n in tests))

        # A version banner, an empty line and a line of another form among
        # the tests: they are left out, the first one named.
        result = configure_and_build(4)
        output = result.stdout.decode("utf-8", "replace") + result.stderr.decode(
            "utf-8", "replace")
        check.true("listing 4: the build failed:\n" + output, result.returncode == 0)
        check.true("listing 4: no message naming the first line left out:\n" + output,
                   "were left out, the first: \"fake_list 2.1 (built for the listing test)\""
                   in " ".join(output.split()))
        check_listing(check, "listing 4", registered(ctest, build), LISTING_1, program, build)

        # A program that prints no listing (3), or whose listing fails (5):
        # the build goes on and keeps the program, a warning says why, and
        # one test per call that fails with the reason stands for the
        # program's tests, none of the older ones left behind.
        for listing, reason in ((3, "did not print one \"<number>\\t<name>\" line per test "
                                    "(the line \"====== RUN TEST(alpha): test N\u00b0 0|\")"),
                                (5, "--list' failed (3)")):
            what = "listing %d" % listing
            result = configure_and_build(listing)
            output = " ".join((result.stdout.decode("utf-8", "replace") +
                               result.stderr.decode("utf-8", "replace")).split())
            check.true(what + ": the build failed: " + output, result.returncode == 0)
            check.true(what + ": the program was deleted", os.path.isfile(program))
            check.true(what + ": no warning saying why: " + output, reason in output)
            left = [n for n in registered(ctest, build) if "fake_list" in n]
            check.equal(what + ": tests registered", "t.fake_list.NOT_LISTED\nfake_list.NOT_LISTED",
                        "\n".join(left))
            result = run([ctest, "--test-dir", build, "--output-on-failure"])
            output = " ".join(result.stdout.decode("utf-8", "replace").split())
            check.true(what + ": ctest passed: " + output, result.returncode != 0)
            check.true(what + ": ctest does not say why: " + output, reason in output)
    check.finish()


def suite(ctest, build, program):
    check = m.Checker()
    tests = {n: t for n, t in registered(ctest, build, ["-L", "^discovery$"]).items()
             if n.startswith("discovered.")}
    names = ["discovered.check_program." + n for n in SUITE_NAMES]
    check.equal("registered names", "\n".join(names), "\n".join(tests))
    for name, (_, number, fails) in zip(names, SUITE):
        if name not in tests:
            continue
        command, properties = tests[name]
        check.equal("command of " + name,
                    repr([program, "--filter=%d" % number, "--exit-status", "-u"]),
                    repr(command))
        check.true("%s: properties %r" % (name, properties),
                   properties.get("SKIP_RETURN_CODE") == 77 and
                   properties.get("ENVIRONMENT_MODIFICATION") == CLEARING and
                   properties.get("LABELS") == ["discovery"] and
                   properties.get("WILL_FAIL", False) == fails and
                   "DISABLED" not in properties)
    check.finish()


def main():
    if sys.argv[1] == "project":
        project(*sys.argv[2:7])
    else:
        suite(*sys.argv[2:5])


if __name__ == "__main__":
    main()
