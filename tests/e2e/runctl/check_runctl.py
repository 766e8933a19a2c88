"""Run control, shards, the CI variables, TAP, colour and the exit status,
run on real programs.

Usage: check_runctl.py GROUP SOURCE_DIR FLAKY MANY CHECK_PROGRAM READY_MAIN OWN_MAIN
GROUP: options | order | rounds | quiet | shards | bazel | tap | colour | status
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import report_model as m  # noqa: E402

GROUP, SOURCE, FLAKY, MANY, CHECK, READY, OWN = sys.argv[1:8]
SHARD_VARIABLES = ["TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX", "TEST_SHARD_STATUS_FILE",
                   "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "TESTBRIDGE_TEST_ONLY",
                   "XML_OUTPUT_FILE", "TEST_PREMATURE_EXIT_FILE", "NO_COLOR"]
failures = []


def run(program, args, env=None, cwd=None):
    environment = {k: v for k, v in os.environ.items() if k not in SHARD_VARIABLES}
    environment.update(env or {})
    return subprocess.run([program] + args, capture_output=True, env=environment, cwd=cwd,
                          timeout=120)


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what)


def out(result):
    return result.stdout.decode("utf-8", "replace")


def run_lines(text):
    """The (name, number) of each RUN line, in order."""
    return [(a, int(b)) for a, b in
            re.findall(r"^====== RUN TEST\((.*)\): test N\u00b0 (\d+)\|", text, re.M)]


def listed(program, args, env=None):
    r = run(program, ["-l"] + args, env)
    return [(line.split("\t", 1)[1], int(line.split("\t", 1)[0]))
            for line in out(r).splitlines()]


def tap_tests(text):
    return re.findall(r"^(ok|not ok) (\d+) - (.*)$", text, re.M)


# ---- invalid values: message naming option and value, usage, no run ----
INVALID = [
    (["--repeat=0"], "--repeat", "0"), (["--repeat=x"], "--repeat", "x"),
    (["--repeat=-2"], "--repeat", "-2"), (["--repeat"], "--repeat", ""),
    (["--seed=x"], "--seed", "x"), (["--seed=-1"], "--seed", "-1"),
    (["--seed=99999999999999999999"], "--seed", "99999999999999999999"),
    (["--shard=3/2"], "--shard", "3/2"), (["--shard=1"], "--shard", "1"),
    (["--shard=0/0"], "--shard", "0/0"), (["--shard=a/b"], "--shard", "a/b"),
    (["--color=blue"], "--color", "blue"),
]
ENV_INVALID = [
    {"TEST_TOTAL_SHARDS": "3"},
    {"TEST_SHARD_INDEX": "1"},
    {"TEST_TOTAL_SHARDS": "3", "TEST_SHARD_INDEX": "3"},
    {"TEST_TOTAL_SHARDS": "x", "TEST_SHARD_INDEX": "0"},
    {"GTEST_TOTAL_SHARDS": "2", "GTEST_SHARD_INDEX": "5"},
    {"TEST_TOTAL_SHARDS": "3", "TEST_SHARD_INDEX": "1",
     "GTEST_TOTAL_SHARDS": "3", "GTEST_SHARD_INDEX": "2"},
]


def group_options():
    for args, option, value in INVALID:
        for exit_flag, status in (([], 0), (["-e"], 2)):
            r = run(FLAKY, args + exit_flag)
            err = r.stderr.decode()
            expect(r.returncode == status, "%s %s: status %d" % (args, exit_flag, r.returncode))
            expect(option in err and "'%s'" % value in err, "%s: stderr %r" % (args, err))
            expect(out(r) == m.usage_text(FLAKY, invalid=True), "%s: usage text" % args)
            expect("RUN" not in out(r), "%s: a test ran" % args)
    for env in ENV_INVALID:
        r = run(FLAKY, ["-e"], env)
        expect(r.returncode == 2 and "RUN" not in out(r), "env %s: status %d" % (env, r.returncode))
        expect(any(k in r.stderr.decode() for k in env), "env %s: stderr names no variable" % env)
    # The flag wins over inconsistent variables.
    r = run(FLAKY, ["-e", "--shard=0/1", "-f", "steady*"], {"TEST_TOTAL_SHARDS": "3"})
    expect(r.returncode == 0, "--shard wins over the environment")
    # The exact words only: other words keep their letter meaning.
    r = run(FLAKY, ["--shuffled", "x", "-f", "steady_a"])
    expect("===== SEED" not in out(r) and "RUN" in out(r), "--shuffled reads as -s")
    # --list honours the filter and the shard.
    expect(listed(FLAKY, ["-f", "steady*"]) == [("steady_a", 0), ("steady_b", 2), ("steady_c", 6)],
           "--list -f")
    expect(listed(FLAKY, ["-f", "steady*", "--shard=1/2"]) == [("steady_b", 2)], "--list --shard")


# ---- order: seed, shuffle; same order sequential, -p and --list ----
def group_order():
    base = listed(MANY, [])
    for seed in ("1", "42", "18446744073709551615"):
        seq = run(MANY, ["-u", "--seed=" + seed])
        text = out(seq)
        lines = text.splitlines()
        expect(lines[0] == "========== Running 1000 tests." and lines[1] == "===== SEED " + seed,
               "seed %s: header then SEED line" % seed)
        order = run_lines(text)
        expect(sorted(order, key=lambda t: t[1]) == base, "seed %s: every test once" % seed)
        expect(order != base, "seed %s: the order is shuffled" % seed)
        expect(order == run_lines(out(run(MANY, ["-u", "--seed", seed]))), "seed %s: replay" % seed)
        expect(listed(MANY, ["--seed=" + seed]) == order, "seed %s: --list order" % seed)
        tap = tap_tests(out(run(MANY, ["--tap", "-p", "2", "--seed=" + seed])))
        expect([t[2] for t in tap] == [m.label(*o) for o in order], "seed %s: -p 2 order" % seed)
    coloured = out(run(MANY, ["--seed=7", "-f", "many_1"]))
    expect("\033[0;32m===== SEED\033[0m 7\n" in coloured, "SEED line green")
    shuffled = out(run(MANY, ["-u", "--shuffle"]))
    seed = re.search(r"^===== SEED (\d+)$", shuffled, re.M)
    expect(seed is not None, "--shuffle prints its seed")
    if seed:
        expect(run_lines(out(run(MANY, ["-u", "--seed=" + seed.group(1)]))) == run_lines(shuffled),
               "--shuffle replayed by its seed")
    # Without the options, nothing changes: no SEED line, list order.
    plain = out(run(MANY, ["-u"]))
    expect("SEED" not in plain and run_lines(plain) == base, "no shuffle by default")


# ---- rounds and --fail-fast ----
def summary(text):
    ran = re.search(r"^========== (\d+) tests ran(?! on thread)", text, re.M)
    passed = re.search(r"^===== PASS (\d+) tests$", text, re.M)
    return int(ran.group(1)) if ran else None, int(passed.group(1)) if passed else None


def group_rounds():
    r = run(FLAKY, ["-u", "--repeat=2", "-f", "steady*", "-j", os.path.join(TMP, "r.xml")])
    text = out(r)
    expect(re.findall(r"^===== ROUND .*$", text, re.M) == ["===== ROUND 1 of 2", "===== ROUND 2 of 2"],
           "--repeat=2 rounds announced")
    expect(summary(text) == (6, 6), "--repeat=2 summary %s" % (summary(text),))
    xml = open(os.path.join(TMP, "r.xml")).read()
    expect(xml.count("<testcase ") == 6 and 'tests="6"' in xml, "--repeat JUnit cases")
    for args in (["--until-fail"], ["--repeat=-1"], ["--until-fail", "-p", "2"]):
        text = out(run(FLAKY, ["-u", "-f", "steady*:flaky*"] + args))
        expect(re.findall(r"^===== ROUND (\d+)$", text, re.M) == ["1", "2", "3"],
               "%s: three rounds" % args)
        expect(summary(text) == (12, 11), "%s summary %s" % (args, summary(text)))
    r = run(FLAKY, ["-u", "-e", "--fail-fast"])
    text = out(r)
    expect(r.returncode == 1, "--fail-fast status")
    expect([n for n, _ in run_lines(text)] == ["steady_a", "flaky_third", "steady_b", "broken"],
           "--fail-fast starts no test after broken")
    expect("===== STOPPED after the first failed test (--fail-fast): 3 tests did not run\n" in text,
           "--fail-fast summary")
    expect(summary(text)[0] == 4, "--fail-fast counts what ran")
    for workers in ("1", "2"):
        text = out(run(MANY.replace("many", "many"), ["-u", "-p", workers, "--fail-fast"]))
        expect("STOPPED" not in text, "-p %s --fail-fast without failure" % workers)
        text = out(run(FLAKY, ["-u", "-p", workers, "--fail-fast", "--repeat=3"]))
        ran = summary(text)[0]
        stopped = re.search(r"STOPPED .*: (\d+) tests did not run", text)
        expect(stopped is not None and ran + int(stopped.group(1)) == 21,
               "-p %s --fail-fast: ran %s + not run = 21" % (workers, ran))
        expect("ROUND 2 of 3" not in text, "-p %s --fail-fast: no second round" % workers)
    # Without failure, --fail-fast changes nothing.
    a = out(run(FLAKY, ["-u", "-f", "steady*"]))
    b = out(run(FLAKY, ["-u", "-f", "steady*", "--fail-fast"]))
    mask = lambda t: re.sub(r"\(\d+\.\d+ ms( total)?\)", "(T)", t)  # noqa: E731
    expect(mask(a) == mask(b), "--fail-fast without failure prints the same")


# ---- quiet ----
def group_quiet():
    mask = lambda t: re.sub(r'time="[0-9.]+"', 'time="T"', t)  # noqa: E731
    for extra in ([], ["-p", "2"], ["-p", "2", "-o"]):
        full = run(FLAKY, ["-u", "-j", os.path.join(TMP, "full.xml")] + extra)
        quiet = run(FLAKY, ["-u", "-q", "-j", os.path.join(TMP, "quiet.xml")] + extra)
        text = out(quiet)
        names = [n for n, _ in run_lines(text)]
        expect(sorted(names) == ["broken", "skipper"], "%s -q: RUN lines %s" % (extra, names))
        expect("1 test passed from" not in text, "%s -q: pass lines" % extra)
        expect("===== FAIL 1 tests failed from TEST(broken)" in text, "%s -q: FAIL line" % extra)
        expect("got == 2" in text or "got" in text, "%s -q: failure message" % extra)
        expect("===== SKIP not here" in text, "%s -q: skip" % extra)
        expect(re.search(r"^===== PASS 6 tests$", text, re.M) is not None, "%s -q: summary" % extra)
        expect(mask(open(os.path.join(TMP, "full.xml")).read()) ==
               mask(open(os.path.join(TMP, "quiet.xml")).read()), "%s -q: JUnit unchanged" % extra)
        expect(len(out(full)) > len(text), "%s: -q is shorter" % extra)


# ---- shards: a partition, sequential and -p 2 ----
def group_shards():
    for program in (CHECK, MANY):
        every = listed(program, [])
        for n in (1, 2, 3, 7):
            union = []
            for i in range(n):
                part = listed(program, ["--shard=%d/%d" % (i, n)])
                expect(part == every[i::n], "%s %d/%d: round-robin" % (os.path.basename(program), i, n))
                union += part
            expect(sorted(union, key=lambda t: t[1]) == every, "%s N=%d: partition" % (program, n))
            # Shuffle does not change which tests a shard takes.
            shuffled = listed(program, ["--shard=1/%d" % n, "--seed=5"]) if n > 1 else []
            if n > 1:
                expect(sorted(shuffled, key=lambda t: t[1]) == every[1::n], "shard with shuffle")
    every = listed(MANY, [])
    for n in (1, 2, 3, 7):
        for extra in ([], ["-p", "2"]):
            union = []
            for i in range(n):
                r = run(MANY, ["-u", "-e", "--shard=%d/%d" % (i, n)] + extra)
                expect(r.returncode == 0, "many %d/%d %s: status" % (i, n, extra))
                union += run_lines(out(r))
            expect(sorted(union, key=lambda t: t[1]) == every, "many N=%d %s: ran a partition" % (n, extra))
    # The check_program suite busy-waits: one real sharded run past its sleepers.
    r = run(CHECK, ["-u", "--shard=0/3", "-f", "-*sleep*:*wait*"])
    expect(len(run_lines(out(r))) > 0, "check_program shard ran")
    # An empty shard is a success; nothing selected is judged before sharding.
    r = run(MANY, ["-u", "-e", "-f", "many_1:many_2", "--shard=5/7"])
    expect(r.returncode == 0 and "Running 0 tests" in out(r), "empty shard")
    r = run(MANY, ["-u", "-e", "-f", "nothing", "--shard=0/7"])
    expect(r.returncode == 1, "nothing selected before sharding")


# ---- Bazel's test protocol and the GTest variables ----
def group_bazel():
    status = os.path.join(TMP, "shard_status")
    xml = os.path.join(TMP, "out", "test.xml")
    os.makedirs(os.path.dirname(xml), exist_ok=True)
    premature = os.path.join(TMP, "premature")
    env = {"TEST_TOTAL_SHARDS": "3", "TEST_SHARD_INDEX": "1", "TEST_SHARD_STATUS_FILE": status,
           "XML_OUTPUT_FILE": xml, "TEST_PREMATURE_EXIT_FILE": premature}
    r = run(MANY, ["-u", "-e"], env)
    expect(r.returncode == 0, "bazel: status")
    expect(os.path.exists(status), "bazel: shard status file touched")
    expect(not os.path.exists(premature), "bazel: premature-exit file removed at the end")
    expect(run_lines(out(r)) == listed(MANY, [])[1::3], "bazel: shard 1 of 3 ran")
    text = open(xml).read()
    expect(text.count("<testcase ") == len(listed(MANY, [])[1::3]), "bazel: JUnit of the shard")
    # A run that ends early leaves the premature-exit file.
    run(FLAKY, ["-u"], dict(env, RUNCTL_ABORT="1", TEST_TOTAL_SHARDS="1", TEST_SHARD_INDEX="0"))
    expect(os.path.exists(premature), "bazel: premature-exit file left by an abort")
    os.remove(premature)
    # -j wins over XML_OUTPUT_FILE.
    own = os.path.join(TMP, "own.xml")
    os.remove(xml)
    run(MANY, ["-u", "-j", own], env)
    expect(os.path.exists(own) and not os.path.exists(xml), "-j wins over XML_OUTPUT_FILE")
    # TESTBRIDGE_TEST_ONLY acts as --filter; --filter wins.
    r = run(FLAKY, ["-u"], {"TESTBRIDGE_TEST_ONLY": "steady*"})
    expect([n for n, _ in run_lines(out(r))] == ["steady_a", "steady_b", "steady_c"], "TESTBRIDGE")
    r = run(FLAKY, ["-u", "-f", "broken"], {"TESTBRIDGE_TEST_ONLY": "steady*"})
    expect([n for n, _ in run_lines(out(r))] == ["broken"], "-f wins over TESTBRIDGE")
    # GTEST_*; both families agreeing; the flag winning.
    for variables in ({"GTEST_TOTAL_SHARDS": "2", "GTEST_SHARD_INDEX": "1"},
                      {"GTEST_TOTAL_SHARDS": "2", "GTEST_SHARD_INDEX": "1",
                       "TEST_TOTAL_SHARDS": "2", "TEST_SHARD_INDEX": "1"}):
        expect(run_lines(out(run(MANY, ["-u"], variables))) == listed(MANY, [])[1::2], "GTEST shard")
        expect(listed(MANY, ["--shard=0/1"], variables) == listed(MANY, []), "flag wins")
    # JUnit folders: one file per program run, named after filter and shard.
    folder = os.path.join(TMP, "junit", "deep") + "/"
    for args in (["-f", "many_1*"], ["-f", "many_2?"], ["--shard=2/3"], []):
        run(MANY, ["-u", "--junit=" + folder] + args)
    names = sorted(os.listdir(folder))
    expect(len(names) == 4 and all(n.startswith("fixture_runctl_many") and n.endswith(".xml")
                                   for n in names), "JUnit folder names %s" % names)
    expect("fixture_runctl_many-shard-2-of-3.xml" in names and "fixture_runctl_many.xml" in names,
           "JUnit folder shard name %s" % names)
    r = run(MANY, ["-u", "-e", "--junit=/etc/hostname/x/"])
    expect(r.returncode == 1 and "/etc/hostname/x/" in r.stderr.decode(), "unwritable JUnit folder")


# ---- TAP, read by prove and by Meson ----
def group_tap():
    text = out(run(FLAKY, ["--tap"]))
    lines = text.splitlines()
    expect(lines[0] == "TAP version 13" and lines[-1] == "1..7", "TAP version and plan")
    tests = tap_tests(text)
    expect([t[1] for t in tests] == [str(i) for i in range(1, 8)], "TAP numbers")
    expect([t[0] for t in tests] == ["ok", "ok", "ok", "not ok", "ok", "ok", "ok"], "TAP verdicts")
    # The going-on SKIP counts as passed: a note, not the SKIP directive.
    expect(tests[4][2] == m.label("skipper", 4) and "# ===== SKIP not here" in lines,
           "TAP going-on SKIP %r" % (tests[4],))
    expect("\033" not in text and not any(l.startswith("=") for l in lines), "TAP only")
    expect("# run of flaky_third" in lines, "TAP comments")
    parallel = out(run(FLAKY, ["--tap", "-p", "3"]))
    expect(tap_tests(parallel) == tests, "TAP under -p 3: test order")
    # prove: passing and failing selections, no warning.
    if shutil.which("prove"):
        for args, ok in ((["-f", "steady*:skipper"], True), ([], False), (["--repeat=2"], False),
                         (["-p", "2", "-f", "steady*"], True)):
            r = subprocess.run(["prove", "--exec", " ".join([FLAKY, "--tap"] + args), "suite"],
                               capture_output=True, cwd=TMP, timeout=120)
            report = out(r) + r.stderr.decode()
            expect((r.returncode == 0) == ok, "prove %s: status %d\n%s" % (args, r.returncode, report))
            expect("parse error" not in report.lower() and "warn" not in report.lower(),
                   "prove %s: warnings\n%s" % (args, report))
            expect(("Result: PASS" if ok else "Result: FAIL") in report, "prove %s result" % args)
    else:
        expect(False, "prove is not installed")
    if shutil.which("meson"):
        project = os.path.join(TMP, "meson")
        os.makedirs(project)
        with open(os.path.join(project, "meson.build"), "w") as f:
            f.write("project('tap_check')\n"
                    "program = find_program(get_option('program'))\n"
                    "test('passing', program, args: ['--tap', '-f', 'steady*:skipper'], protocol: 'tap')\n"
                    "test('failing', program, args: ['--tap', '-p', '2'], protocol: 'tap')\n")
        with open(os.path.join(project, "meson_options.txt"), "w") as f:
            f.write("option('program', type: 'string')\n")
        build = os.path.join(project, "build")
        r = subprocess.run(["meson", "setup", build, project, "-Dprogram=" + FLAKY],
                           capture_output=True, timeout=120)
        expect(r.returncode == 0, "meson setup: " + out(r) + r.stderr.decode())
        r = subprocess.run(["meson", "test", "-C", build, "--print-errorlogs"], capture_output=True,
                           timeout=120)
        report = out(r)
        expect(re.search(r"Ok:\s+1\b", report) is not None and re.search(r"Fail:\s+1\b", report)
               is not None, "meson test results\n" + report)
        log = open(os.path.join(build, "meson-logs", "testlog.txt")).read()
        expect("unknown" not in log.lower() and "warning" not in log.lower(),
               "meson log warnings\n" + log)
    else:
        expect(False, "meson is not installed")


# ---- colour ----
def group_colour():
    cases = [([], {}, True), ([], {"NO_COLOR": "1"}, False), ([], {"NO_COLOR": ""}, True),
             (["--color=always"], {"NO_COLOR": "1"}, True), (["--color=never"], {}, False),
             (["--color", "never"], {}, False), (["--color=auto"], {}, False),
             (["-u", "--color=always"], {}, False)]
    for args, env, coloured in cases:
        text = out(run(FLAKY, ["-f", "steady_a"] + args, env))
        expect(("\033[" in text) == coloured, "colour %s %s" % (args, env))


# ---- exit status: ready mains, test_t_exit_status, the documented 0 ----
def group_status():
    cases = [(READY, [], 1), (READY, ["-f", "passes"], 0), (READY, ["-f", "nothing"], 1),
             (READY, ["--repeat=0"], 2), (READY, ["-p=0"], 2),
             (OWN, [], 1), (OWN, ["-f", "passes"], 0), (OWN, ["-f", "none"], 1),
             (FLAKY, [], 0), (FLAKY, ["--repeat=0"], 0),
             (FLAKY, ["-e", "-f", "steady*"], 0), (FLAKY, ["-e", "-f", "skipper"], 0)]
    for program, args, status in cases:
        r = run(program, ["-u"] + args)
        expect(r.returncode == status, "%s %s: status %d, not %d" % (
            os.path.basename(program), args, r.returncode, status))


TMP = tempfile.mkdtemp()
try:
    globals()["group_" + GROUP]()
finally:
    shutil.rmtree(TMP, ignore_errors=True)
if failures:
    sys.exit("%d failures" % len(failures))
print("ok")
