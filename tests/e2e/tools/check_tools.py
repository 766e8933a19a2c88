"""The CI tools that drive test programs, run for real.

Each check runs one tool on outcomes.c's program (tests that pass, fail,
skip, crash and hang) and on GoogleTest's program of the same tests, and
compares what the tool shows for each with what it must show: for test_t's
program, GoogleTest's result or a better one (a skip that the tool reports
as a skip where GoogleTest's exit status says passed, a hang ended by the
program's own --timeout). The two columns are printed side by side. A
check whose tool is not installed exits 77 (skipped).

Usage: check_tools.py CHECK OUTCOMES GTEST_OUTCOMES [ARGS...]
  bazel_variables   the exit status under Bazel's runner variables
  meson             meson test: the exitcode protocol, --repeat
  meson_tap         meson test: protocol 'tap' (GoogleTest's: 'gtest')
  meson_gtest       meson test: protocol 'gtest'
  gtest_discover SOURCE_DIR LIBRARY INCLUDE_DIR
                    CMake's gtest_discover_tests, ctest -j 8
  automake          Automake's parallel harness (exit status)
  automake_tap      Automake's tap-driver.sh, with and without --ignore-exit
  prove             prove, and TAP::Parser for each test
  junitparser       every JUnit file of test_t's, GoogleTest's file
  bazel SOURCE_DIR LIBRARY INCLUDE_DIR
                    bazel test, shard_count = 4, offline
"""

import json
import re
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import report_model as m  # noqa: E402

TESTS = ["passes", "fails", "skips", "crashes", "hangs"]

# Variables of the machine's own CI or Bazel that would change a run.
RUNNER_VARIABLES = ["TEST_TARGET", "TEST_SRCDIR", "TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX",
                    "TEST_SHARD_STATUS_FILE", "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX",
                    "TESTBRIDGE_TEST_ONLY", "XML_OUTPUT_FILE", "TEST_PREMATURE_EXIT_FILE",
                    "GTEST_FILTER", "GTEST_OUTPUT", "NO_COLOR"]


def clean_environment(**extra):
    environment = {k: v for k, v in os.environ.items() if k not in RUNNER_VARIABLES}
    environment.update(extra)
    return environment


def run(argv, cwd=None, env=None, timeout=300):
    return subprocess.run(argv, cwd=cwd, env=env if env is not None else clean_environment(),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)


def text(result):
    return result.stdout.decode("utf-8", "replace")


def need(*tools):
    """The paths of the tools; exits 77 when one is not installed."""
    paths = [shutil.which(tool) for tool in tools]
    missing = [tool for tool, path in zip(tools, paths) if path is None]
    if missing:
        print("not installed: %s; skipped" % ", ".join(missing))
        sys.exit(77)
    return paths


def side_by_side(title, rows):
    """rows: (what, test_t's result, GoogleTest's result)."""
    width = max([len(r[0]) for r in rows] + [4])
    print("%s\n  %-*s  %-22s %s" % (title, width, "test", "test_t", "GoogleTest"))
    for what, ours, theirs in rows:
        print("  %-*s  %-22s %s" % (width, what, ours, theirs))


def compare(check, title, shown, expected):
    """shown, expected: {what: (test_t's, GoogleTest's)}, in expected's order."""
    rows = [(what, *shown.get(what, ("(none)", "(none)"))) for what in expected]
    side_by_side(title, rows)
    check.equal(title, "".join("%s: %s | %s\n" % (w, *expected[w]) for w in expected),
                "".join("%s: %s | %s\n" % row for row in rows))


def bazel_variables(outcomes, _gtest):
    """Bazel has no skip status: under its runner's variables a run whose
    tests all skipped exits 0, and its XML still says skipped; elsewhere
    77 stays."""
    check = m.Checker()
    bazel = {"TEST_TARGET": "//:my_tests", "TEST_SRCDIR": "/nonexistent/runfiles"}
    cases = [
        # (what, arguments, variables, status)
        ("skipped, no runner", ["--filter=skips"], {}, 77),
        ("skipped, Bazel", ["--filter=skips"], bazel, 0),
        ("skipped, Bazel, -p 2", ["-p", "2", "--filter=skips"], bazel, 0),
        ("skipped, TEST_TARGET alone", ["--filter=skips"], {"TEST_TARGET": "//:t"}, 77),
        ("skipped, TEST_SRCDIR alone", ["--filter=skips"], {"TEST_SRCDIR": "/r"}, 77),
        ("skipped, empty TEST_TARGET", ["--filter=skips"], dict(bazel, TEST_TARGET=""), 77),
        ("passed and skipped, Bazel", ["--filter=passes:skips"], bazel, 0),
        ("failed and skipped, Bazel", ["--filter=fails:skips"], bazel, 1),
        ("passed, no runner", ["--filter=passes"], {}, 0),
    ]
    with tempfile.TemporaryDirectory() as work:
        for what, args, variables, status in cases:
            xml = os.path.join(work, "test.xml")
            if os.path.exists(xml):
                os.remove(xml)
            result = run([outcomes, "-u"] + args, cwd=work,
                         env=clean_environment(XML_OUTPUT_FILE=xml, **variables))
            check.equal(what + ": exit status", str(status), str(result.returncode))
            if "--filter=skips" in args:
                with open(xml, encoding="utf-8") as f:
                    report = f.read()
                check.true(what + ": the XML does not say skipped:\n" + report,
                           'skipped="1"' in report and "<skipped" in report)
    check.finish()


def meson_build(check, work, outcomes, gtest, tests):
    """A Meson project in `work` whose tests (test() lines) run the two
    programs t and g, set up in work/build; its path, or the end of the
    check when setup fails."""
    meson_path, = need("meson")
    need("ninja")
    with open(os.path.join(work, "meson.build"), "w", encoding="utf-8") as f:
        f.write("project('tools_check', 'c')\n"
                "t = find_program('%s')\ng = find_program('%s')\n%s\n"
                % (outcomes, gtest, "\n".join(tests)))
    result = run([meson_path, "setup", "build"], cwd=work)
    if not check.true("meson setup failed:\n" + text(result), result.returncode == 0):
        check.finish()
    return os.path.join(work, "build")


def meson_test(build, *args):
    """meson test [args]: {test: [its result in each run]}."""
    meson_path, = need("meson")
    result = run([meson_path, "test", "-C", build, "--num-processes=4"] + list(args),
                 cwd=os.path.dirname(build))
    print(text(result))
    results = {}
    with open(os.path.join(build, "meson-logs", "testlog.json"), encoding="utf-8") as f:
        for line in f:
            entry = json.loads(line)
            results.setdefault(entry["name"], []).append(entry["result"])
    return results


def meson(outcomes, gtest):
    check = m.Checker()
    with tempfile.TemporaryDirectory() as work:
        tests = []
        for name in TESTS:
            tests.append("test('t_%s', t, args: ['-u', '--filter=%s', '--timeout=1'], "
                         "timeout: 20)" % (name, name))
            tests.append("test('t_p2_%s', t, args: ['-u', '-p', '2', '--filter=%s', "
                         "'--timeout=1'], timeout: 20)" % (name, name))
            tests.append("test('g_%s', g, args: ['--gtest_filter=outcomes.%s'], timeout: 3)"
                         % (name, name))
        tests.append("test('t_all', t, args: ['-u', '--isolate', '--timeout=1'], timeout: 20)")
        tests.append("test('t_p2_all', t, args: ['-u', '-p', '2', '--isolate', "
                     "'--timeout=1'], timeout: 20)")
        tests.append("test('g_all', g, timeout: 3)")
        build = meson_build(check, work, outcomes, gtest, tests)

        # --repeat stops at the first failure: the tests that pass or skip,
        # three times each; a run must leave nothing that changes the next.
        repeated = ["t_passes", "t_p2_passes", "t_skips", "t_p2_skips", "g_passes", "g_skips"]
        results = meson_test(build, "--repeat=3", *repeated)
        for name in repeated:
            seen = results.get(name, [])
            check.true("meson test --repeat=3: %s gave %s" % (name, seen),
                       len(seen) == 3 and len(set(seen)) == 1)
        results = meson_test(build)
        shown = {}
        for name in TESTS + ["all"]:
            for prefix in ("t_", "t_p2_"):
                shown[prefix + name] = (results.get(prefix + name, ["(none)"])[0],
                                        results.get("g_" + name, ["(none)"])[0])
        expected = {}
        verdicts = {"passes": ("OK", "OK"), "fails": ("FAIL", "FAIL"),
                    "skips": ("SKIP", "OK"), "crashes": ("FAIL", "FAIL"),
                    "hangs": ("FAIL", "TIMEOUT"), "all": ("FAIL", "FAIL")}
        for name in TESTS + ["all"]:
            expected["t_" + name] = verdicts[name]
            expected["t_p2_" + name] = verdicts[name]
        compare(check, "meson test, exitcode protocol (t_p2: -p 2)", shown, expected)
    check.finish()


AUTOMAKE_CONFIGURE = """AC_INIT([tools_check], [1.0])
AC_CONFIG_AUX_DIR([build-aux])
AM_INIT_AUTOMAKE([foreign -Wall -Werror])
AC_REQUIRE_AUX_FILE([tap-driver.sh])
AC_PROG_AWK
AC_CONFIG_FILES([Makefile])
AC_OUTPUT
"""


def automake_check(check, work, scripts, extension, makefile_lines=""):
    """A package in `work` whose TESTS are the scripts ({name: command},
    each NAME<extension> running its command), run by make check; its
    output, or the end of the check when the package cannot be made."""
    autoreconf, _, make = need("autoreconf", "automake", "make")
    for name, command in scripts.items():
        path = os.path.join(work, name + extension)
        with open(path, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\nexec %s\n" % command)
        os.chmod(path, 0o755)
    with open(os.path.join(work, "configure.ac"), "w", encoding="utf-8") as f:
        f.write(AUTOMAKE_CONFIGURE)
    with open(os.path.join(work, "Makefile.am"), "w", encoding="utf-8") as f:
        f.write("TESTS = %s\nTEST_EXTENSIONS = %s\n%s"
                % (" ".join(sorted(n + extension for n in scripts)), extension,
                   makefile_lines))
    for argv in ([autoreconf, "-fi"], ["./configure"]):
        result = run(argv, cwd=work)
        if not check.true("%s failed:\n%s" % (argv[0], text(result)), result.returncode == 0):
            check.finish()
    result = run([make, "-j4", "check"], cwd=work)
    print(text(result))
    return result


def automake(outcomes, gtest):
    need("autoreconf", "automake", "make")
    check = m.Checker()
    with tempfile.TemporaryDirectory() as work:
        scripts = {}
        for name in TESTS:
            scripts["t_%s" % name] = "%s -u --filter=%s --timeout=1" % (outcomes, name)
            scripts["t_p2_%s" % name] = "%s -u -p 2 --filter=%s --timeout=1" % (outcomes, name)
            # The harness has no time limit of its own: a hang is ended by
            # timeout(1), as a GoogleTest user's script would.
            scripts["g_%s" % name] = "timeout 5 %s --gtest_filter=outcomes.%s" % (gtest, name)
        scripts["t_all"] = "%s -u --isolate --timeout=1" % outcomes
        scripts["t_p2_all"] = "%s -u -p 2 --isolate --timeout=1" % outcomes
        scripts["g_all"] = "timeout 5 %s" % gtest
        result = automake_check(check, work, scripts, ".test")
        check.true("make check passed with failing tests", result.returncode != 0)
        results = {}
        for name in scripts:
            with open(os.path.join(work, name + ".trs"), encoding="utf-8") as f:
                results[name] = [line.split()[1] for line in f
                                 if line.startswith(":test-result:")][0]
        shown = {}
        expected = {}
        verdicts = {"passes": ("PASS", "PASS"), "fails": ("FAIL", "FAIL"),
                    "skips": ("SKIP", "PASS"), "crashes": ("FAIL", "FAIL"),
                    "hangs": ("FAIL", "FAIL"), "all": ("FAIL", "FAIL")}
        for name in TESTS + ["all"]:
            for prefix in ("t_", "t_p2_"):
                shown[prefix + name] = (results[prefix + name], results["g_" + name])
                expected[prefix + name] = verdicts[name]
        compare(check, "Automake's parallel harness (t_p2: -p 2)", shown, expected)
    check.finish()


def case_results(path, suite_name=None):
    """{case name: result} as junitparser reads the file (of one suite)."""
    import junitparser
    results = {}
    xml = junitparser.JUnitXml.fromfile(path)
    suites = [xml] if isinstance(xml, junitparser.TestSuite) else list(xml)
    for suite in suites:
        # Meson names a suite "<project>.<test>", and "<project>.<test>.<suite>"
        # for the suites of a GoogleTest-style XML.
        if suite_name is not None and suite.name != suite_name and not (
                suite.name or "").startswith(suite_name + "."):
            continue
        for case in suite:
            kinds = [type(r).__name__.lower() for r in case.result]
            results[case.name] = kinds[0] if kinds else "passed"
    return results


def short_name(name):
    """A case's test name without the program's or the suite's part."""
    for test in TESTS:
        if test in name:
            return test
    return name


def need_junitparser():
    try:
        import junitparser as _  # noqa: F401
    except ImportError:
        print("not installed: python3-junitparser; skipped")
        sys.exit(77)


def junitparser(outcomes, gtest):
    need_junitparser()
    check = m.Checker()
    with tempfile.TemporaryDirectory() as work:
        def path(name):
            return os.path.join(work, name)

        runs = [
            # (file, argv, variables)
            ("seq.xml", [outcomes, "-u", "--isolate", "--timeout=1", "-j", path("seq.xml")], {}),
            ("p2.xml", [outcomes, "-u", "-p", "2", "--isolate", "--timeout=1",
                        "--junit=" + path("p2.xml")], {}),
            ("p2o.xml", [outcomes, "-u", "-p", "2", "-o", "-r", "--isolate", "--timeout=1",
                         "-j", path("p2o.xml")], {}),
            # No --isolate: the crash ends the program, the file still comes.
            ("crash.xml", [outcomes, "-u", "-j", path("crash.xml")], {}),
            ("timeout.xml", [outcomes, "-u", "--filter=passes:fails:skips:hangs", "--timeout=1",
                             "-j", path("timeout.xml")], {}),
            ("bazel.xml", [outcomes, "-u", "--isolate", "--timeout=1"],
             {"XML_OUTPUT_FILE": path("bazel.xml")}),
            ("folder", [outcomes, "-u", "--isolate", "--timeout=1", "--junit=" + path("dir/")],
             {}),
            # GoogleTest-style XML of test_t's program, beside GoogleTest's.
            ("t_gtest.xml", [outcomes, "-u", "--isolate", "--timeout=1",
                             "--gtest_output=xml:" + path("t_gtest.xml")], {}),
            ("t_gtest_p2.xml", [outcomes, "-u", "-p", "2", "--isolate", "--timeout=1",
                                "--gtest_output=xml:" + path("t_gtest_p2.xml")], {}),
            ("gtest.xml", [gtest, "--gtest_output=xml:" + path("gtest.xml")], {}),
            ("gtest_nocrash.xml", [gtest, "--gtest_filter=-outcomes.crashes:outcomes.hangs",
                                   "--gtest_output=xml:" + path("gtest_nocrash.xml")], {}),
        ]
        for name, argv, variables in runs:
            try:
                run(argv, cwd=work, env=clean_environment(**variables), timeout=10)
            except subprocess.TimeoutExpired:
                pass  # GoogleTest's hang: no file, as when a CI kills it
        folder = path("dir")
        folder_files = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        check.equal("--junit=DIR/: one file", "1", str(len(folder_files)))
        files = {n: path(n) for n, _, _ in runs if n != "folder"}
        for name in folder_files:
            files["folder"] = os.path.join(folder, name)
        every = {"passes": "passed", "fails": "failure", "skips": "skipped",
                 "crashes": "error", "hangs": "error"}
        expected_files = {
            "seq.xml": every, "p2.xml": every, "p2o.xml": every, "bazel.xml": every,
            "folder": every,
            "crash.xml": {"passes": "passed", "fails": "failure", "skips": "skipped",
                          "crashes": "error"},
            "timeout.xml": {"passes": "passed", "fails": "failure", "skips": "skipped",
                            "hangs": "error"},
        }
        # GoogleTest's XML has no <error>: an abnormal end is a <failure>.
        gtest_style = dict(every, crashes="failure", hangs="failure")
        expected_files["t_gtest.xml"] = gtest_style
        expected_files["t_gtest_p2.xml"] = gtest_style
        shown = {}
        for name, wanted in expected_files.items():
            found = {}
            if name in files and os.path.exists(files[name]):
                try:
                    found = {short_name(k): v for k, v in case_results(files[name]).items()}
                except Exception as error:  # a file junitparser cannot read
                    found = {"(unreadable)": str(error)}
            check.equal("junitparser over %s" % name,
                        json.dumps(wanted, sort_keys=True, indent=1),
                        json.dumps(found, sort_keys=True, indent=1))
        # GoogleTest's program writes no file when a test crashes or hangs;
        # without those two its file says what test_t's says.
        gtest_whole = files["gtest.xml"]
        check.true("GoogleTest's crashed run wrote a file", not os.path.exists(gtest_whole))
        theirs = {short_name(k): v for k, v in case_results(files["gtest_nocrash.xml"]).items()}
        ours = {short_name(k): v for k, v in case_results(files["seq.xml"]).items()}
        for test in TESTS:
            shown[test] = (ours.get(test, "(none)"),
                           theirs.get(test, "(no file)" if test in ("crashes", "hangs")
                                      else "(none)"))
        compare(check, "junitparser: test_t -j (--isolate --timeout=1) and "
                       "GoogleTest --gtest_output=xml", shown,
                {t: (every[t], {"crashes": "(no file)", "hangs": "(no file)"}.get(t, every[t]))
                 for t in TESTS})
    check.finish()


# What a TAP reader shows for each subtest of a --tap run under
# --isolate --timeout=1 (every test reported, crash and hang included).
TAP_SUBTESTS = {"passes": "OK", "fails": "FAIL", "skips": "SKIP", "crashes": "FAIL",
                "hangs": "FAIL"}
TAP_RUNS = {"tap": ["--tap", "--isolate", "--timeout=1"],
            "tap_p2": ["--tap", "-p", "2", "--isolate", "--timeout=1"],
            "tap_skips": ["--tap", "--filter=skips"]}


def meson_subtests(build, test):
    """{subtest: OK | FAIL | SKIP} of one test, from Meson's JUnit file."""
    path = os.path.join(build, "meson-logs", "testlog.junit.xml")
    if not os.path.exists(path):
        return {}
    found = {}
    for name, kind in case_results(path, "tools_check." + test).items():
        found[short_name(name)] = {"passed": "OK", "failure": "FAIL", "error": "FAIL",
                                   "skipped": "SKIP"}.get(kind, kind)
    return found


# GoogleTest's program under Meson's protocol 'gtest', whole, without the
# crash and the hang, and its skipped test alone.
GTEST_UNDER_MESON = [
    "test('g', g, protocol: 'gtest', timeout: 5)",
    "test('g_no_crash', g, args: ['--gtest_filter=-outcomes.crashes:outcomes.hangs'], "
    "protocol: 'gtest', timeout: 5)",
    "test('g_skips', g, args: ['--gtest_filter=outcomes.skips'], protocol: 'gtest', "
    "timeout: 5)",
]


def meson_compare(check, protocol, build, results, runs, failed_result):
    """test_t's runs (whole, -p 2, skipped only) under `protocol` beside
    GTEST_UNDER_MESON: each test as Meson shows it, then the runs'
    own results (`failed_result` for test_t's failing runs)."""
    whole, parallel, skips = runs
    # GoogleTest's crashed program leaves no XML: Meson shows none of its
    # tests; without the crash and the hang it shows the other three.
    check.equal("meson test, protocol 'gtest': GoogleTest's crashed program", "{}",
                json.dumps(meson_subtests(build, "g")))
    theirs = meson_subtests(build, "g_no_crash")
    for name in (whole, parallel):
        ours = meson_subtests(build, name)
        compare(check, "meson test, protocol '%s' (%s) beside GoogleTest's program under "
                "'gtest' (without the crash and the hang)" % (protocol, name),
                {t: (ours.get(t, "(none)"), theirs.get(t, "(none)")) for t in TESTS},
                {t: (TAP_SUBTESTS[t], {"crashes": "(none)", "hangs": "(none)"}.get(
                    t, TAP_SUBTESTS[t])) for t in TESTS})
    compare(check, "meson test, protocol '%s', the programs' own results" % protocol,
            {"whole run": (results.get(whole), results.get("g")),
             "whole run, -p 2": (results.get(parallel), results.get("g")),
             "skipped only": (results.get(skips), results.get("g_skips"))},
            {"whole run": (failed_result, "FAIL"), "whole run, -p 2": (failed_result, "FAIL"),
             "skipped only": ("SKIP", "OK")})


def meson_tap(outcomes, gtest):
    """protocol: 'tap' for test_t's program; GoogleTest's program, which has
    no TAP, through protocol: 'gtest' (its XML) for the comparison."""
    need_junitparser()
    check = m.Checker()
    with tempfile.TemporaryDirectory() as work:
        tests = ["test('%s', t, args: %r, protocol: 'tap', timeout: 20)" % (name, args)
                 for name, args in TAP_RUNS.items()]
        tests += GTEST_UNDER_MESON
        build = meson_build(check, work, outcomes, gtest, tests)
        results = {name: seen[0] for name, seen in meson_test(build).items()}
        # A failed test makes the exit status 1: Meson's ERROR beside the FAIL
        # subtests (GoogleTest's crashed program is a FAIL with no subtest).
        meson_compare(check, "tap", build, results, ("tap", "tap_p2", "tap_skips"), "ERROR")
    check.finish()


def automake_tap(outcomes, _gtest):
    """tap-driver.sh, with and without --ignore-exit."""
    need("autoreconf", "automake", "make")
    check = m.Checker()
    for ignore_exit in (False, True):
        with tempfile.TemporaryDirectory() as work:
            automake_check(
                check, work,
                {name: "%s %s" % (outcomes, " ".join(args)) for name, args in TAP_RUNS.items()},
                ".tap",
                "TAP_LOG_DRIVER = env AM_TAP_AWK='$(AWK)' $(SHELL) "
                "$(top_srcdir)/build-aux/tap-driver.sh\n%s"
                % ("AM_TAP_LOG_DRIVER_FLAGS = --ignore-exit\n" if ignore_exit else ""))
            for name in TAP_RUNS:
                # The driver's log names each result: "FAIL: tap.tap 2 - TEST(fails)...".
                found = {}
                with open(os.path.join(work, name + ".log"), encoding="utf-8") as f:
                    for line in f:
                        verdict, _, rest = line.rstrip("\n").partition(": %s.tap " % name)
                        if rest and verdict in ("PASS", "FAIL", "SKIP", "ERROR", "XFAIL",
                                                "XPASS"):
                            found[short_name(rest) if "TEST(" in rest
                                  else rest.lstrip("- ")] = verdict
                wanted = {t: {"OK": "PASS"}.get(TAP_SUBTESTS[t], TAP_SUBTESTS[t])
                          for t in TESTS}
                if name == "tap_skips":
                    wanted = {"skips": "SKIP"}
                elif not ignore_exit:
                    wanted["exited with status 1"] = "ERROR"
                check.equal("tap-driver.sh%s: %s" % (" --ignore-exit" if ignore_exit else "",
                                                     name),
                            json.dumps(wanted, sort_keys=True, indent=1),
                            json.dumps(found, sort_keys=True, indent=1))
    check.finish()


PERL_TAP_RESULTS = r"""
use TAP::Parser;
my $parser = TAP::Parser->new({ exec => [@ARGV] });
while (my $result = $parser->next) {
    next unless $result->is_test;
    my $verdict = $result->has_skip ? "SKIP" : $result->is_actual_ok ? "OK" : "FAIL";
    print $verdict, "\t", $result->description, "\n";
}
print "parse errors: ", scalar($parser->parse_errors), "\n";
"""


def prove(outcomes, _gtest):
    """prove's verdict, and each test as TAP::Parser (prove's parser) reads it."""
    prove_path, perl = need("prove", "perl")
    check = m.Checker()
    with tempfile.TemporaryDirectory() as work:
        for name, args in TAP_RUNS.items():
            script = os.path.join(work, name + ".sh")
            with open(script, "w", encoding="utf-8") as f:
                f.write("#!/bin/sh\nexec %s %s\n" % (outcomes, " ".join(args)))
            os.chmod(script, 0o755)
            result = run([prove_path, script], cwd=work)
            output = text(result)
            print(output)
            passes = name == "tap_skips"
            check.true("prove %s: %s:\n%s" % (name, "failed" if passes else "passed", output),
                       (result.returncode == 0) == passes)
            check.true("prove %s: parse errors:\n%s" % (name, output),
                       "Parse errors" not in output)
            result = run([perl, "-e", PERL_TAP_RESULTS, outcomes] + args, cwd=work)
            found = {}
            for line in text(result).splitlines():
                verdict, _, label = line.partition("\t")
                if label:
                    found[short_name(label)] = verdict
                else:
                    check.equal("TAP::Parser %s" % name, "parse errors: 0", line)
            wanted = {"skips": "SKIP"} if passes else TAP_SUBTESTS
            check.equal("TAP::Parser %s" % name, json.dumps(wanted, sort_keys=True, indent=1),
                        json.dumps(found, sort_keys=True, indent=1))
    check.finish()


def meson_gtest(outcomes, gtest):
    """protocol: 'gtest': Meson passes --gtest_output=xml:FILE and shows
    each test of the file."""
    need_junitparser()
    check = m.Checker()
    program = os.path.basename(outcomes)
    with tempfile.TemporaryDirectory() as work:
        tests = [
            "test('t', t, args: ['--isolate', '--timeout=1'], protocol: 'gtest', timeout: 20)",
            "test('t_p2', t, args: ['-p', '2', '--isolate', '--timeout=1'], protocol: 'gtest', "
            "timeout: 20)",
            "test('t_skips', t, args: ['--gtest_filter=%s.skips'], protocol: 'gtest', "
            "timeout: 20)" % program,
        ] + GTEST_UNDER_MESON
        build = meson_build(check, work, outcomes, gtest, tests)
        results = {name: seen[0] for name, seen in meson_test(build).items()}
        meson_compare(check, "gtest", build, results, ("t", "t_p2", "t_skips"), "FAIL")
    check.finish()


GTEST_DISCOVER_PROJECT = """cmake_minimum_required(VERSION 3.25)
project(gtest_discover_check C CXX)
enable_testing()
include(GoogleTest)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
add_library(test_t STATIC IMPORTED)
set_target_properties(test_t PROPERTIES
  IMPORTED_LOCATION "${TEST_T_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${TEST_T_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "Threads::Threads;stdc++;m")
add_executable(my_tests outcomes.c)
target_link_libraries(my_tests PRIVATE test_t)
gtest_discover_tests(my_tests XML_OUTPUT_DIR ${CMAKE_BINARY_DIR}/xml PROPERTIES TIMEOUT 5)
gtest_discover_tests(my_tests TEST_PREFIX p2. EXTRA_ARGS -p 2
                     XML_OUTPUT_DIR ${CMAKE_BINARY_DIR}/xml_p2 PROPERTIES TIMEOUT 5)
add_executable(gtest_tests gtest_outcomes.cpp)
target_link_libraries(gtest_tests PRIVATE GTest::gtest_main)
gtest_discover_tests(gtest_tests XML_OUTPUT_DIR ${CMAKE_BINARY_DIR}/gxml PROPERTIES TIMEOUT 5)
"""

CTEST_STATUS = re.compile(r"Test +#\d+: (\S+) \.+(?:\*+| +)(Passed|Skipped|Failed|Timeout|"
                          r"Exception: SegFault|\S+)")


def gtest_discover(_outcomes, _gtest, source_dir, library, include_dir):
    """CMake's include(GoogleTest) and gtest_discover_tests on test_t's
    program as on GoogleTest's: one CTest test per test, run by ctest -j 8."""
    cmake, ctest = need("cmake", "ctest")
    need_junitparser()
    check = m.Checker()
    with tempfile.TemporaryDirectory() as work:
        project = os.path.join(work, "project")
        os.makedirs(project)
        for source in ("outcomes.c", "gtest_outcomes.cpp"):
            shutil.copy(os.path.join(source_dir, source), project)
        with open(os.path.join(project, "CMakeLists.txt"), "w", encoding="utf-8") as f:
            f.write(GTEST_DISCOVER_PROJECT)
        build = os.path.join(work, "build")
        for argv in ([cmake, "-S", project, "-B", build, "-DTEST_T_LIBRARY=" + library,
                      "-DTEST_T_INCLUDE_DIR=" + include_dir],
                     [cmake, "--build", build, "-j4"]):
            result = run(argv, cwd=work)
            if not check.true("%s failed:\n%s" % (" ".join(argv), text(result)),
                              result.returncode == 0):
                check.finish()
        result = run([ctest, "--test-dir", build, "-N"], cwd=work)
        listed = sorted(line.split(": ", 1)[1] for line in text(result).splitlines()
                        if re.match(r"\s*Test +#\d+: ", line))
        check.equal("the registered tests",
                    "\n".join(sorted(["my_tests.%s" % t for t in TESTS] +
                                     ["p2.my_tests.%s" % t for t in TESTS] +
                                     ["outcomes.%s" % t for t in TESTS])),
                    "\n".join(listed))
        result = run([ctest, "--test-dir", build, "-j8"], cwd=work, timeout=120)
        output = text(result)
        print(output)
        statuses = dict(CTEST_STATUS.findall(output))
        verdicts = {"passes": "Passed", "fails": "Failed", "skips": "Skipped",
                    "crashes": "Exception: SegFault", "hangs": "Timeout"}
        for prefix in ("", "p2."):
            compare(check, "ctest -j 8 after gtest_discover_tests (%s)"
                    % ("-p 2" if prefix else "sequential"),
                    {t: (statuses.get("%smy_tests.%s" % (prefix, t), "(none)"),
                         statuses.get("outcomes." + t, "(none)")) for t in TESTS},
                    {t: (verdicts[t], verdicts[t]) for t in TESTS})
        # The XML of each test (--gtest_output=xml:DIR/<test>.xml), read by
        # junitparser; a crash or a hang leaves GoogleTest's program none.
        kinds = {"passes": "passed", "fails": "failure", "skips": "skipped",
                 "crashes": "error", "hangs": "error"}
        for folder, test_prefix, wanted in (
                ("xml", "my_tests.", {t: kinds[t] for t in ("passes", "fails", "skips")}),
                ("xml_p2", "p2.my_tests.", {t: kinds[t] for t in ("passes", "fails", "skips")}),
                ("gxml", "outcomes.", {t: kinds[t] for t in ("passes", "fails", "skips")})):
            found = {}
            for test in TESTS:
                xml = os.path.join(build, folder, test_prefix + test + ".xml")
                if os.path.exists(xml):
                    results = case_results(xml)
                    found[test] = ",".join(sorted(set(results.values()))) or "(no case)"
            check.equal("junitparser over %s/" % folder,
                        json.dumps(wanted, sort_keys=True, indent=1),
                        json.dumps({k: v for k, v in found.items() if k in wanted},
                                   sort_keys=True, indent=1))
    check.finish()


BAZEL_STUB_RULES = {
    "rules_cc": ["cc_binary", "cc_import", "cc_library", "cc_proto_library", "cc_test",
                 "cc_toolchain", "cc_toolchain_suite", "objc_library"],
    "rules_java": ["java_binary", "java_import", "java_library", "java_plugin",
                   "java_proto_library", "java_lite_proto_library", "java_runtime",
                   "java_test", "java_toolchain"],
}
BAZEL_PLATFORMS = "/usr/share/bazel/platforms"

BAZEL_BUILD = """cc_import(name = "test_t_archive", static_library = "lib/libtest_t.a")
cc_library(
    name = "test_t",
    hdrs = glob(["include/*.h"]),
    strip_include_prefix = "include",
    deps = [":test_t_archive"],
    linkopts = ["-pthread", "-lstdc++", "-lm"],
)
cc_test(name = "t", srcs = ["outcomes.c"], deps = [":test_t"], shard_count = 4,
        args = ["-u", "--isolate", "--timeout=1"])
cc_test(name = "t_p2", srcs = ["outcomes.c"], deps = [":test_t"], shard_count = 4,
        args = ["-u", "-p", "2", "--isolate", "--timeout=1"])
cc_test(name = "g", srcs = ["gtest_outcomes.cpp"], shard_count = 4,
        linkopts = ["-lgtest", "-lgtest_main", "-pthread"])
"""


def bazel_stubs(root):
    """Local stand-ins for the repositories that Bazel's own tools load, so
    that it runs offline: the rule sets as the native rules, the coverage
    tools as empty targets."""
    for repository, rules in BAZEL_STUB_RULES.items():
        package = os.path.join(root, repository, repository.split("_")[1])
        os.makedirs(package)
        for name in ("WORKSPACE", "BUILD"):
            open(os.path.join(root, repository, name), "w").close()
        open(os.path.join(package, "BUILD"), "w").close()
        with open(os.path.join(package, "defs.bzl"), "w", encoding="utf-8") as f:
            for rule in rules:
                f.write("def %s(**kwargs):\n    native.%s(**kwargs)\n\n" % (rule, rule))
    coverage = os.path.join(root, "remote_coverage_tools")
    os.makedirs(coverage)
    open(os.path.join(coverage, "WORKSPACE"), "w").close()
    with open(os.path.join(coverage, "BUILD"), "w", encoding="utf-8") as f:
        for name in ("lcov_merger", "coverage_report_generator"):
            f.write('filegroup(name = "%s", visibility = ["//visibility:public"])\n' % name)
    overrides = ["--override_repository=%s=%s" % (r, os.path.join(root, r))
                 for r in ("rules_cc", "rules_java", "remote_coverage_tools")]
    return overrides + ["--override_repository=platforms=" + BAZEL_PLATFORMS]


def shard_verdicts(events, target):
    """{shard index: PASSED | FAILED | TIMEOUT | ...} of //:target, from
    the test results of Bazel's build event file."""
    verdicts = {}
    with open(events, encoding="utf-8") as f:
        for line in f:
            event = json.loads(line)
            result = event.get("id", {}).get("testResult")
            if result is not None and result.get("label") == "//:" + target:
                verdicts[result.get("shard", 1) - 1] = event.get("testResult", {}).get(
                    "status", "PASSED")
    return {shard: verdicts.get(shard, "(none)") for shard in range(4)}


def bazel(outcomes, gtest, source_dir, library, include_dir):
    bazel_path, = need("bazel")
    if not os.path.isdir(BAZEL_PLATFORMS):
        print("not installed: %s (bazel-bootstrap's platforms); skipped" % BAZEL_PLATFORMS)
        sys.exit(77)
    check = m.Checker()
    with tempfile.TemporaryDirectory() as work:
        workspace = os.path.join(work, "workspace")
        os.makedirs(os.path.join(workspace, "lib"))
        shutil.copy(library, os.path.join(workspace, "lib", "libtest_t.a"))
        shutil.copytree(include_dir, os.path.join(workspace, "include"))
        for source in ("outcomes.c", "gtest_outcomes.cpp"):
            shutil.copy(os.path.join(source_dir, source), workspace)
        with open(os.path.join(workspace, "WORKSPACE"), "w", encoding="utf-8") as f:
            f.write('workspace(name = "tools_check")\n')
        with open(os.path.join(workspace, "BUILD"), "w", encoding="utf-8") as f:
            f.write(BAZEL_BUILD)
        overrides = bazel_stubs(os.path.join(work, "stubs"))
        events = os.path.join(work, "events.json")
        # --batch: no server is left running; the output root is the test's.
        # GoogleTest's hang lasts until --test_timeout; test_t's shard with
        # the hang ends after about 1 s, well within it on a loaded machine.
        argv = [bazel_path, "--batch", "--output_user_root=" + os.path.join(work, "root"),
                "test", "//:t", "//:t_p2", "//:g", "--jobs=4", "--test_timeout=10",
                "--local_cpu_resources=4", "--test_output=summary", "--color=no",
                "--curses=no", "--build_event_json_file=" + events] + overrides
        result = run(argv, cwd=workspace, timeout=540)
        output = text(result)
        print("\n".join(line for line in output.splitlines()
                        if "linux-sandbox" not in line))
        check.true("bazel test passed with failing shards", result.returncode == 3)
        ours = shard_verdicts(events, "t")
        ours_p2 = shard_verdicts(events, "t_p2")
        theirs = shard_verdicts(events, "g")
        # Round-robin over the five tests, by both programs.
        shards = ["passes, hangs", "fails", "skips", "crashes"]
        expected = {}
        shown = {}
        wanted = {0: ("FAILED", "TIMEOUT"), 1: ("FAILED", "FAILED"), 2: ("PASSED", "PASSED"),
                  3: ("FAILED", "FAILED")}
        for shard, tests in enumerate(shards):
            for name, verdicts in (("t", ours), ("t_p2", ours_p2)):
                what = "%s shard %d (%s)" % (name, shard, tests)
                shown[what] = (verdicts[shard], theirs[shard])
                expected[what] = wanted[shard]
        compare(check, "bazel test, shard_count = 4 (t_p2: -p 2)", shown, expected)
        # Each shard's test.xml, as test_t wrote it, read by junitparser.
        testlogs = os.path.join(workspace, "bazel-testlogs")
        every = {"passes": "passed", "fails": "failure", "skips": "skipped",
                 "crashes": "error", "hangs": "error"}
        for name in ("t", "t_p2"):
            for shard, tests in enumerate(shards):
                xml = os.path.join(testlogs, name, "shard_%d_of_4" % (shard + 1), "test.xml")
                found = {}
                if os.path.exists(xml):
                    found = {short_name(k): v for k, v in case_results(xml).items()}
                check.equal("%s shard %d: test.xml" % (name, shard),
                            json.dumps({t: every[t] for t in tests.split(", ")}, sort_keys=True),
                            json.dumps(found, sort_keys=True))
    check.finish()


def main():
    checks = {"bazel_variables": bazel_variables, "meson": meson, "meson_tap": meson_tap,
              "meson_gtest": meson_gtest, "gtest_discover": gtest_discover,
              "automake": automake, "automake_tap": automake_tap, "prove": prove,
              "junitparser": junitparser, "bazel": bazel}
    if len(sys.argv) < 4 or sys.argv[1] not in checks:
        sys.exit(__doc__)
    checks[sys.argv[1]](*sys.argv[2:])


if __name__ == "__main__":
    main()
