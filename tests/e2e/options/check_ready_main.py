"""The ready main's command line and report, and what a main of one's own
that returns test_t_exit_status() gets from run_all_tests_args.

Usage: check_ready_main.py READY_SUITE OWN_MAIN CHECK_PROGRAM VERSION
Each case runs in a fresh empty working directory; what it leaves there
is compared too.
"""

import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import report_model as m  # noqa: E402

READY, OWN, CHECK, VERSION = sys.argv[1:5]
VARIABLES = ["NO_COLOR", "TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX", "GTEST_TOTAL_SHARDS",
             "GTEST_SHARD_INDEX", "TEST_SHARD_STATUS_FILE", "XML_OUTPUT_FILE",
             "TESTBRIDGE_TEST_ONLY", "TEST_PREMATURE_EXIT_FILE"]
failures = []


class Run:
    def __init__(self, result, files):
        self.status = result.returncode
        self.out = result.stdout.decode("utf-8", "replace")
        self.err = result.stderr.decode("utf-8", "replace")
        self.files = files


def run(program, args, env=None):
    environment = {k: v for k, v in os.environ.items()
                   if k not in VARIABLES and not k.startswith("GTEST_")}
    environment.update(env or {})
    folder = tempfile.mkdtemp()
    try:
        result = subprocess.run([program] + args, capture_output=True, env=environment,
                                cwd=folder, timeout=120)
        return Run(result, sorted(os.listdir(folder)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what)


def hint(program):
    return "test_t: '%s --help' lists the options\n" % program


def check_faults():
    # Unknown words and stray arguments: two lines on standard error, no
    # test, no file, status 2.
    for args, first in [
            (["-e", "--jnuit=a.xml"], "test_t: unknown option '--jnuit=a.xml'\n"),
            (["--timout=2"], "test_t: unknown option '--timout=2'\n"),
            (["-x"], "test_t: unknown option '-x'\n"),
            (["-hx"], "test_t: unknown option '-hx'\n"),
            (["rb*"], "test_t: unexpected argument 'rb*'\n"),
            (["--gtest_bogus"], "test_t: unknown option '--gtest_bogus'\n")]:
        r = run(READY, args)
        what = "ready %s" % args
        expect(r.status == 2, "%s: status %d" % (what, r.status))
        expect(r.err == first + hint(READY), "%s: stderr %r" % (what, r.err))
        expect(r.out == "" and r.files == [], "%s: printed %r, left %s" % (what, r.out, r.files))
    # Missing or invalid values: one line naming the option and the value.
    for args, option, value in [
            (["-j"], "-j", ""), (["-f"], "-f", ""), (["-p"], "-p", ""), (["-p", "-o"], "-p", ""),
            (["-p=0"], "-p", "0"), (["-w", "0"], "-w", "0"), (["-s"], "-s", ""),
            (["--timeout=0"], "--timeout", "0"), (["--timeout", "--isolate"], "--timeout", ""),
            (["--seed", "--isolate"], "--seed", ""), (["--repeat=0"], "--repeat", "0"),
            (["--shard=3/2"], "--shard", "3/2"), (["--color=blue"], "--color", "blue"),
            (["--gtest_repeat=x"], "--gtest_repeat", "x")]:
        r = run(READY, args)
        what = "ready %s" % args
        expect(r.status == 2, "%s: status %d" % (what, r.status))
        lines = r.err.splitlines()
        expect(len(lines) == 1 and lines[0].startswith(
            "test_t: invalid value '%s' for %s: " % (value, option)), "%s: stderr %r" % (what, r.err))
        expect(r.out == "" and r.files == [], "%s: printed %r" % (what, r.out))
    for env in ({"GTEST_TOTAL_SHARDS": "3"}, {"TEST_TOTAL_SHARDS": "2", "TEST_SHARD_INDEX": "5"}):
        r = run(READY, [], env)
        expect(r.status == 2 and r.out == "" and any(k in r.err for k in env),
               "ready %s: status %d, stderr %r" % (env, r.status, r.err))


def check_help_and_version():
    r = run(READY, ["--help"])
    expect(r.status == 0 and r.err == "", "--help: status %d" % r.status)
    expect(r.out.startswith(m.usage_text(READY)), "--help: the usage text first")
    expect("\t -v, --verbose\n" in r.out and "\t --gtest_filter=" in r.out,
           "--help: the ready mains' own options")
    expect("RUN" not in r.out and "invalid argument" not in r.out, "--help ran tests")
    r = run(READY, ["--version"])
    expect(r.status == 0 and r.out == "test_t %s\n" % VERSION, "--version: %r" % r.out)


def on_terminal(args, env=None):
    """Standard output of a run whose standard output is a terminal."""
    environment = {k: v for k, v in os.environ.items() if k not in VARIABLES}
    environment.update(env or {})
    leader, follower = pty.openpty()
    with subprocess.Popen([READY] + args, stdout=follower, stderr=subprocess.DEVNULL,
                          env=environment) as p:
        os.close(follower)
        data = b""
        while True:
            try:
                chunk = os.read(leader, 65536)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
        p.wait()
    os.close(leader)
    return data.decode("utf-8", "replace")


def check_colour():
    for args, env, coloured in [([], {}, False), (["--color=always"], {}, True),
                                (["--color=always"], {"NO_COLOR": "1"}, True),
                                (["-u", "--color=always"], {}, False),
                                (["--gtest_color=yes"], {}, True)]:
        r = run(READY, ["-f", "add"] + args, env)
        expect(("\033[" in r.out) == coloured, "pipe %s %s: coloured %s" % (args, env, not coloured))
    for args, env, coloured in [([], {}, True), ([], {"NO_COLOR": "1"}, False), (["-u"], {}, False),
                                (["--color=never"], {}, False)]:
        text = on_terminal(["-f", "add"] + args, env)
        expect(("\033[" in text) == coloured, "terminal %s %s: coloured %s" % (args, env, not coloured))


def check_log_files():
    r = run(READY, ["-p", "2"])
    expect(r.files == [] and r.status == 1, "-p 2 left %s (status %d)" % (r.files, r.status))
    r = run(READY, ["-p", "2", "-o"])
    expect(len(r.files) == 3 and all(f.startswith("log_") for f in r.files), "-p 2 -o left %s" % r.files)
    r = run(READY, ["-p", "2", "-s", "all.txt", "-r"])
    expect(r.files == ["all.txt"], "-p 2 -s all.txt -r left %s" % r.files)
    # run_all_tests_args keeps its logs.
    r = run(OWN, ["-p", "2"])
    expect(len(r.files) == 3, "own main -p 2 left %s" % r.files)


def check_report():
    r = run(READY, ["-u"])
    expect(r.status == 1, "ready: status %d" % r.status)
    expect("test passed from" not in r.out, "ready: a pass line printed")
    expect(r.out.count("====== RUN ") == 10, "ready: RUN lines")
    expect("Expected: (1 + 1) == (3)" in r.out and "---------- 1 test failed from TEST_fails" in r.out,
           "ready: the failure in full")
    expect("===== DONE 1000 tests passed from TEST(add)" in r.out, "ready: DONE line counts passes")
    verbose = run(READY, ["-u", "-v", "-f", "add"])
    expect(verbose.out.count("---------- 1 test passed from TEST_add____0 \n\n") == 1000,
           "-v: every pass line")
    same = run(OWN, ["-u", "-f", "passes"])
    expect("---------- 1 test passed from" in same.out, "run_all_tests_args: pass lines kept")
    # -q: passing tests dropped, failed and skipped ones in full.
    quiet = run(READY, ["-u", "-q"])
    expect("TEST(add)" not in quiet.out, "-q: a passing test printed")
    expect("====== RUN TEST(skips)" in quiet.out and "===== SKIPPED TEST(skips)" in quiet.out,
           "-q: the skipped test's lines")
    expect("====== RUN TEST(fails)" in quiet.out, "-q: the failed test's lines")
    # An isolated test's lines come from its child: held and kept alike.
    for more in ([], ["-p", "2"]):
        isolated = run(READY, ["-u", "-q", "--isolate"] + more)
        expect("TEST(add)" not in isolated.out, "-q --isolate %s: a passing test printed" % more)
        expect("===== SKIPPED TEST(skips)" in isolated.out, "-q --isolate %s: the skip line" % more)
        at = isolated.out.find("====== RUN TEST(fails)")
        expect(at >= 0 and isolated.out.find("Value of 1 + 1: 2", at) > at,
               "-q --isolate %s: the failure after its RUN line" % more)
    for args, status in [(["-f", "add"], 0), (["-f", "skips"], 77), (["-f", "nothing"], 1)]:
        r = run(READY, args)
        expect(r.status == status, "ready %s: status %d, not %d" % (args, r.status, status))


def check_own_main():
    """run_all_tests_args, then return test_t_exit_status()."""
    for args, env in [(["--repeat=0"], {}), (["--timeout=0"], {}), (["--seed=x"], {}),
                      (["--shard=3/2"], {}), (["--color=blue"], {}), ([], {"GTEST_TOTAL_SHARDS": "3"}),
                      ([], {"TEST_TOTAL_SHARDS": "2", "TEST_SHARD_INDEX": "5"}),
                      (["--gtest_repeat=0"], {})]:
        r = run(OWN, args, env)
        what = "own main %s %s" % (args, env)
        expect(r.status == 2, "%s: status %d" % (what, r.status))
        expect(r.out == m.usage_text(OWN, invalid=True), "%s: usage and invalid argument" % what)
        expect(r.err != "", "%s: nothing on stderr" % what)
    # An invalid -p or -w keeps its end: usage, "invalid argument", 0.
    for args in (["-p=0"], ["-w", "0"]):
        r = run(OWN, args)
        expect(r.status == 0 and r.out == m.usage_text(OWN, invalid=True),
               "own main %s: status %d" % (args, r.status))
    # A main that returns 0 still ends 0.
    r = run(CHECK, ["--repeat=0"])
    expect(r.status == 0 and r.out == m.usage_text(CHECK, invalid=True), "check_program --repeat=0")


for check in (check_faults, check_help_and_version, check_colour, check_log_files, check_report,
              check_own_main):
    check()
if failures:
    sys.exit("%d failures" % len(failures))
print("ok")
