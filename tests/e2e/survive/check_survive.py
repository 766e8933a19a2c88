"""Bodies that crash, hang or end the program, in each mode.

Usage: check_survive.py PART OUTCOMES DEATH_C DEATH_CPP HOOKS FORK_FAILS [FIXTURES...]
PART is outcomes (each ending in each mode), death (the death forms in C
and C++), options (bad --timeout values), hooks (tests that swap a
process-wide hook, in parallel under --isolate; the children's standard
error), std_closed (a body closes standard output or error), exit_race
(exit while other workers run), underscore_exit (_exit in a body),
dispositions (a body changes signal dispositions), log_writers (LOG_WRITERS
ends the program beside a worker that writes its log; the program is the
only argument), fork_fails (fork fails, FORK_FAILS preloaded: the tests
run in the process, saying so) or fixtures (the FIXTURES programs report
the same with and without --isolate: verdicts, skips, counts, JUnit).
"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time

import junitparser

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import report_model  # noqa: E402

failures = []


def check(what, condition, detail=""):
    if not condition:
        failures.append("FAIL: %s%s" % (what, ("\n" + detail) if detail else ""))
    return condition


class Result:
    pass


def run(argv, outcome, term_after=None, timeout=60, preload=None, after_first=False):
    """Runs argv in a new directory and session; SIGTERM term_after s after
    the sleeping body has begun (it says so by a mark file), so that a
    loaded machine that starts the run late still interrupts that body.
    after_first: the ending body waits until the last test has started (a
    mark file too), so that under -p the first test has ended by then."""
    r = Result()
    with tempfile.TemporaryDirectory() as directory, tempfile.TemporaryDirectory() as marks:
        mark = os.path.join(marks, "sleeping")
        env = dict(os.environ, OUTCOME=outcome, SLEEP_MARK=mark)
        if after_first:
            env["AFTER_MARK"] = os.path.join(marks, "after")
        if preload is not None:
            env["LD_PRELOAD"] = preload
        with open(os.path.join(directory, "out"), "wb") as out, \
                open(os.path.join(directory, "err"), "wb") as err:
            process = subprocess.Popen(argv, cwd=directory, env=env, stdout=out, stderr=err,
                                       start_new_session=True)
            if term_after is not None:
                deadline = time.monotonic() + timeout
                while not os.path.exists(mark) and time.monotonic() < deadline:
                    time.sleep(0.01)
                time.sleep(term_after)
                process.send_signal(signal.SIGTERM)
            try:
                r.status = process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                r.status = None
        time.sleep(0.1)
        r.leftover = living_in_group(process.pid)
        if r.leftover:
            os.killpg(process.pid, signal.SIGKILL)
        r.stdout = open(os.path.join(directory, "out"), "rb").read().decode("utf-8", "replace")
        r.stderr = open(os.path.join(directory, "err"), "rb").read().decode("utf-8", "replace")
        r.files = sorted(n for n in os.listdir(directory) if n not in ("out", "err"))
        r.saved = {n: open(os.path.join(directory, n), "rb").read().decode("utf-8", "replace")
                   for n in r.files}
        r.junit = None
        r.junit_times = {}
        path = os.path.join(directory, "report.xml")
        if os.path.exists(path):
            r.junit = {}
            for suite in junitparser.JUnitXml.fromfile(path):
                for case in suite:
                    kinds = [type(x).__name__ for x in case.result]
                    messages = [x.message for x in case.result]
                    r.junit[case.name] = (kinds, messages)
                    r.junit_times[case.name] = case.time
    return r


def living_in_group(pgid):
    """Processes of the session's group that are not zombies (an init that
    does not reap them may leave those)."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # fields[0] is the state, fields[2] the process group, fields[3] the session
        if fields[0] != "Z" and (int(fields[2]) == pgid or int(fields[3]) == pgid):
            found.append(name)
    return found


LABEL = "TEST(ends): test N\u00b0 1|"
# outcome: (report line after the label, signal that ends a default run or
# None, exit status of a default run under -e, seconds before SIGTERM)
OUTCOMES = {
    "segfault": ("CRASH", "SIGSEGV (Segmentation fault)", signal.SIGSEGV, None, None),
    "abort": ("CRASH", "SIGABRT (Aborted)", signal.SIGABRT, None, None),
    "overflow": ("CRASH", "SIGSEGV (Segmentation fault)", signal.SIGSEGV, None, None),
    "exit3": ("EXIT", "exit status 3", None, 1, None),
    "exit0": ("EXIT", "exit status 0", None, 1, None),
    "loop": ("TIMEOUT", "after 0.5 s", None, 1, None),
    "sleep": ("INTERRUPTED", "SIGTERM (Terminated)", signal.SIGTERM, None, 1.0),
}
MODES = {
    "default": [],
    "isolate": ["--isolate"],
    "p2_ordered_isolate": ["-p", "2", "-o", "--isolate"],
    "p2_unordered": ["-p", "2"],
    "p2_ordered": ["-p", "2", "-o", "-r"],
}
BEFORE_END = ["printed before the end", "user printf before the end",
              "---------- 1 test failed from TEST_ends____1"]


def check_outcomes(program):
    for outcome, (word, detail, sig, status, term_after) in OUTCOMES.items():
        for mode, options in MODES.items():
            isolated = "--isolate" in options
            if outcome == "sleep" and isolated:
                continue  # SIGTERM to an isolated run is below
            limit = ["--timeout", "0.5"] if outcome == "loop" else []
            argv = [program, "-u", "-e", "-j", "report.xml"] + limit + options
            what = "%s in %s mode" % (outcome, mode)
            # Without isolation, the first test is to have passed when the
            # end comes; under -p it may run beside the ending one.
            side_by_side = "-p" in options and not isolated
            r = run(argv, outcome, term_after, after_first=side_by_side)
            out = r.stdout
            line = "===== %s %s %s\n" % (word, LABEL, detail)
            check("%s: the report line %r" % (what, line), line in out, out)
            for text in BEFORE_END + ["printed by the test before"]:
                check("%s: %r kept" % (what, text), text in out, out)
            check("%s: no process left" % what, not r.leftover)
            if isolated:
                check("%s: the run goes on" % what, "printed by the test after" in out, out)
                check("%s: exit status %s, expected 1" % (what, r.status), r.status == 1)
                check("%s: summary" % what, "===== FAIL %s" % LABEL in out, out)
            elif sig is not None:
                check("%s: ends by %s, status %s" % (what, sig, r.status), r.status == -sig)
            else:
                check("%s: exit status %s, expected %s" % (what, r.status, status),
                      r.status == status)
            if "-o" in options:
                order = [out.find(t) for t in ("printed before the end", line)]
                check("%s: the line after the test's lines" % what, -1 < order[0] < order[1], out)
            if "-r" in options:
                check("%s: logs removed with -r: %s" % (what, r.files), r.files == ["report.xml"])
            if check("%s: JUnit file written" % what, r.junit is not None):
                kinds, messages = r.junit.get("ends", ([], []))
                check("%s: ends is an error: %s" % (what, kinds), kinds == ["Error"])
                check("%s: error message %s" % (what, messages),
                      any(detail in (m or "") for m in messages))
                check("%s: before passed" % what, r.junit.get("before") == ([], []))
                if isolated:
                    check("%s: after passed" % what, r.junit.get("after") == ([], []))
                # The test's real time, up to its end: it ran for its
                # timeout, or until the signal came.
                ran_for = {"loop": 0.5, "sleep": term_after}.get(outcome)
                if ran_for is not None:
                    seconds = r.junit_times.get("ends")
                    check("%s: ends took %r s, expected %r s at least" % (what, seconds, ran_for),
                          seconds is not None and seconds >= ran_for * 0.9)
    # SIGTERM to an isolated run: the child is not left behind.
    r = run([program, "-u", "--isolate"], "sleep", term_after=1.0)
    check("SIGTERM under --isolate: status %s" % r.status, r.status == -signal.SIGTERM)
    check("SIGTERM under --isolate: line",
          "===== INTERRUPTED %s SIGTERM (Terminated)\n" % LABEL in r.stdout, r.stdout)
    check("SIGTERM under --isolate: no process left", not r.leftover)
    # Without -e, exit keeps the body's status; pthread_exit fails the test.
    r = run([program, "-u"], "exit3")
    check("exit3 without -e: status %s" % r.status, r.status == 3)
    check_thread_exit(program, ([], ["-p", "2"], ["--isolate"]))
    check_file_output(program)
    # A run without an abnormal end is unchanged by the machinery.
    r = run([program, "-u", "-e", "--isolate", "-p", "2", "-o"], "none")
    check("none: status %s" % r.status, r.status == 1)
    check("none: all tests ran", "3 tests ran on 2 threads" in r.stdout, r.stdout)


def check_file_output(program):
    """Standard output to a regular file is written in large pieces, not per
    test: a crash or an exit still leaves every line in the file."""
    for outcome, word in (("segfault", "CRASH"), ("exit3", "EXIT"), ("abort", "CRASH")):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "out.txt")
            with open(path, "wb") as out:
                env = dict(os.environ, OUTCOME=outcome)
                subprocess.run([program, "-u"], stdout=out, stderr=subprocess.DEVNULL, cwd=work,
                               env=env, timeout=60)
            text = open(path, encoding="utf-8").read()
        for expected in ("printed by the test before\n", "printed before the end\n",
                         "===== %s %s" % (word, LABEL)):
            check("%s to a file: %r kept" % (outcome, expected), expected in text, text)


def check_closed_std(program):
    """A body that closes standard output or error: no file the run opens
    takes the descriptor's place. A closed standard output is one write
    error on standard error and status 1 under -e; the save file, the JUnit
    file and the logs hold each line once."""
    modes = (["-p", "4", "-s", "save.txt"], ["-p", "4", "-o", "-s", "save.txt"],
             [], ["-p", "4"], ["--isolate"],
             ["-p", "4", "--isolate", "-s", "save.txt"])
    for outcome in ("close1", "close2"):
        for options in modes:
            what = "%s %s" % (outcome, " ".join(options))
            r = run([program, "-u", "-e", "-f", "before", "-j", "report.xml"] + options, outcome)
            run_closed = outcome == "close1" and "--isolate" not in options
            error = "test_t: cannot write standard output: Bad file descriptor\n"
            if run_closed:
                check("%s: status %s, expected 1" % (what, r.status), r.status == 1)
                check("%s: standard error %r" % (what, r.stderr), r.stderr == error)
            else:
                check("%s: status %s, expected 0" % (what, r.status), r.status == 0,
                      r.stdout + r.stderr)
                check("%s: the report on standard output" % what,
                      r.stdout.count("printed by the test before") == 1, r.stdout)
            check("%s: standard error %r" % (what, r.stderr),
                  "test_t:" not in r.stderr or r.stderr == error)
            if "-s" in options:
                save = r.saved.get("save.txt", "")
                check("%s: the save file holds the run once" % what,
                      save.count("printed by the test before") == 1 and
                      save.count("RUN TEST(before)") == 1, save)
            check("%s: JUnit names the test" % what,
                  r.junit is not None and r.junit.get("before") == ([], []), str(r.junit))
            for name, text in r.saved.items():
                check("%s: %s holds no report line twice" % (what, name),
                      text.count("RUN TEST(before)") <= 1, text)


def check_dispositions(program):
    """A body that ignores SIGCHLD and SIGTERM and resets SIGSEGV and
    SIGXFSZ: the next test finds the run's dispositions (its death forms
    end at once and pass, its crash is reported); a death form in the body
    that ignores SIGCHLD still reads its child's status; what the program
    set before the run is what every test finds, and it stays after."""
    for outcome, modes in (("dispositions", ([], ["-p", "2"], ["--isolate"])),
                           ("dispositions_crash", ([], ["--isolate"]))):
        for options in modes:
            what = "%s %s" % (outcome, " ".join(options))
            # Without -e, so that the program's main looks after the run.
            status = ["-e"] if outcome == "dispositions_crash" else []
            r = run([program, "-u", "-j", "report.xml"] + status + options, outcome)
            out = r.stdout
            check("%s: no death form waited its limit" % what,
                  "did not end within" not in out, out)
            check("%s: the death forms passed" % what, "Statement: exit(" not in out, out)
            if outcome == "dispositions":
                check("%s: status %s, expected 0" % (what, r.status), r.status == 0, r.stderr)
                check("%s: the program's handler" % what,
                      "the program's SIGCHLD handler is kept\n" in out, out)
            else:
                line = "===== CRASH %s SIGSEGV (Segmentation fault)\n" % LABEL
                check("%s: the crash is reported" % what, line in out, out)
                check("%s: status %s" % (what, r.status),
                      r.status == (1 if "--isolate" in options else -signal.SIGSEGV))
    # Each way a body resets SIGSEGV alone is seen, and undone before the
    # next test, whose crash is reported.
    for way in ("sigaction", "signal", "sysv_signal", "std_signal"):
        for options in ([], ["-p", "2"]):
            what = "SIGSEGV reset by %s %s" % (way, " ".join(options))
            r = run([program, "-u", "-e"] + options, "segv_reset_by_" + way, after_first=True)
            line = "===== CRASH %s SIGSEGV (Segmentation fault)" % LABEL
            check("%s: the crash is reported" % what, line in r.stdout, r.stdout[-2000:])


def check_underscore_exit(program):
    """_exit in a body runs no exit function: the premature-exit file stays
    and the status is the body's; every file the run wrote holds whole
    lines (but the bar's last redraw under -o). Under --isolate the test
    alone ends: EXIT line, the run goes on, the file is removed."""
    for options in ([], ["-p", "2"], ["-p", "2", "-o", "-s", "save.txt"], ["--isolate"],
                    ["-p", "2", "-o", "--isolate"]):
        what = "_exit %s" % " ".join(options)
        isolated = "--isolate" in options
        with tempfile.TemporaryDirectory() as work:
            marker = os.path.join(work, "premature")
            os.environ["TEST_PREMATURE_EXIT_FILE"] = marker
            try:
                r = run([program, "-u", "-e", "-j", "report.xml"] + options, "_exit")
            finally:
                del os.environ["TEST_PREMATURE_EXIT_FILE"]
            check("%s: the premature-exit file" % what, os.path.exists(marker) != isolated)
        check("%s: status %s" % (what, r.status), r.status == (1 if isolated else 3), r.stderr)
        if isolated:
            check("%s: the EXIT line" % what,
                  "===== EXIT %s exit status 3\n" % LABEL in r.stdout, r.stdout)
            check("%s: the run goes on" % what, "printed by the test after" in r.stdout, r.stdout)
        for name, text in list(r.saved.items()) + [("standard output", r.stdout)]:
            if "-o" in options and name == "standard output":
                text = re.sub(r"\r\[[#\s]*\|\d+%, test N\u00b0 \d+/\d+\]$", "", text)
            check("%s: %s ends in a whole line" % (what, name),
                  text == "" or text.endswith("\n"), repr(text[-200:]))


def without_thread_leak_reports():
    """ThreadSanitizer: workers that still run when exit ends the program
    are no leak."""
    os.environ["TSAN_OPTIONS"] = ":".join(
        [o for o in [os.environ.get("TSAN_OPTIONS", ""), "report_thread_leaks=0"] if o])


def check_exit_while_running(program, rounds=50):
    """exit in a body while the other workers start, run and end: the end
    of the program reads their logs and streams only once none of them is
    opening or closing one (a sanitizer build reports any race)."""
    without_thread_leak_reports()
    for options in (["-p", "4"], ["-p", "4", "-o"]):
        for attempt in range(rounds):
            r = run([program, "-u", "-e"] + options, "exit3")
            what = "exit3 %s, run %d" % (" ".join(options), attempt)
            if not (check("%s: status %s" % (what, r.status), r.status == 1, r.stderr)
                    and check("%s: no sanitizer report" % what, "Sanitizer" not in r.stderr,
                              r.stderr)
                    and check("%s: the line" % what,
                              "===== EXIT %s exit status 3\n" % LABEL in r.stdout, r.stdout)):
                break


def check_thread_exit(program, modes, rounds=1):
    """pthread_exit in a body fails its test; under -p the run goes on. The
    thread's end leaves a sanitizer nothing to report (its own signal stack
    on, as by default), and the run never hangs."""
    options_of_sanitizer = os.environ.get("ASAN_OPTIONS", "").split(":")
    os.environ["ASAN_OPTIONS"] = ":".join(
        o for o in options_of_sanitizer if o and o != "use_sigaltstack=0")
    for options in [m for m in modes for _ in range(rounds)]:
        r = run([program, "-u", "-e"] + options, "pthread_exit")
        what = "pthread_exit %s" % options
        check("%s: status %s" % (what, r.status), r.status == 1, r.stderr)
        check("%s: no sanitizer report" % what, "Sanitizer" not in r.stderr, r.stderr)
        check("%s: the line" % what, "===== EXIT %s the body ended its thread (pthread_exit)\n"
              % LABEL in r.stdout or "--isolate" in options, r.stdout)
        check("%s: failed" % what, "===== FAIL 2 tests failed from %s" % LABEL in r.stdout
              or "===== FAIL 1 tests failed from %s" % LABEL in r.stdout, r.stdout)
        if options:
            check("%s: the run goes on" % what, "printed by the test after" in r.stdout, r.stdout)


def check_death(programs):
    for program in programs:
        for options in ([], ["-p", "2"], ["--isolate"]):
            what = "%s %s" % (os.path.basename(program), options)
            r = run([program, "-u", "-e", "--timeout", "2"] + options, "")
            out = r.stdout
            check("%s: status %s" % (what, r.status), r.status == 1)
            check("%s: passing forms" % what,
                  "===== DONE 8 tests passed from TEST(death_passes)" in out, out)
            check("%s: failing forms" % what,
                  "===== FAIL 4 tests failed from TEST(death_fails)" in out, out)
            for text in ("Statement: exit(2)\nExpected: exits with status 3\n"
                         "Actual: exited with status 2\n",
                         "Expected: dies by SIGABRT (Aborted)\nActual: exited with status 0\n",
                         "Standard error:\nsaid on standard error\n",
                         "Actual: did not end within 1.8 s (killed)\n"):
                check("%s: %r" % (what, text), text in out, out)
            check("%s: ASSERT_DEATH stops the test" % what,
                  "not reached after ASSERT_DEATH" not in out, out)
            check("%s: no process left" % what, not r.leftover)


def check_options(program):
    for value in (None, "0", "-1", "abc", "1e3x", ""):
        argv = [program, "-e"] + (["--timeout"] if value is None else ["--timeout=" + value])
        r = run(argv, "none")
        what = " ".join(argv[1:])
        check("%s: status %s, expected 2" % (what, r.status), r.status == 2)
        check("%s: usage" % what,
              r.stdout == report_model.usage_text(program, invalid=True), r.stdout)
        check("%s: stderr names the option" % what, "--timeout" in r.stderr, r.stderr)
        if value:
            check("%s: stderr names the value" % what, "'%s'" % value in r.stderr, r.stderr)
    r = run([program, "-u", "--timeout=1.5"], "none")
    check("--timeout=1.5 accepted", r.status == 0 and "3 tests ran" in r.stdout, r.stdout)


HOOK_TESTS = ["swaps_the_hook"] + ["allocates_%s" % c for c in "abcde"]


def check_hooks(program):
    """Tests that swap a process-wide allocator hook while others allocate
    through it: under -p 4 they may see each other's swap (not asserted:
    it depends on timing); under -p 4 --isolate every verdict is exact, on
    every run. The children's standard error reaches the parent's in whole
    lines, and standard output stays as without isolation."""
    for attempt in range(20):
        options = ["-p", "4", "--isolate"] + (["-o"] if attempt % 2 else [])
        r = run([program, "-u", "-e"] + options, "")
        what = "hooks %s, run %d" % (options, attempt)
        check("%s: status %s" % (what, r.status), r.status == 0, r.stdout + r.stderr)
        check("%s: all passed" % what, "===== PASS 6 tests\n" in r.stdout, r.stdout)
        check("%s: no failure" % what, "FAIL" not in r.stdout, r.stdout)
        check("%s: every check counted" % what,
              r.stdout.count("---------- 1 test passed from ") == 4 + 5 * 2, r.stdout)
        lines = sorted(r.stderr.splitlines())
        check("%s: standard error %r" % (what, lines),
              lines == sorted("stderr of %s" % t for t in HOOK_TESTS))
        check("%s: no stderr in the report" % what, "stderr of" not in r.stdout, r.stdout)
    # Sequentially, standard error is the same with and without isolation.
    plain = run([program, "-u"], "")
    isolated = run([program, "-u", "--isolate"], "")
    check("hooks: the same standard error isolated", plain.stderr == isolated.stderr,
          "%r\n%r" % (plain.stderr, isolated.stderr))
    strip = lambda out: re.sub(r"\([0-9.]+ ms( total)?\)", "(T)", out)
    check("hooks: the same report isolated", strip(plain.stdout) == strip(isolated.stdout),
          plain.stdout + "\n----\n" + isolated.stdout)


def check_fork_fails(program, hooks, shim):
    """fork fails for every test: each test runs in the process with a
    message on standard error; verdicts, counts and status are those of a
    run without isolation, never a silent pass."""
    for options in (["--isolate"], ["--isolate", "-p", "2", "-o"]):
        what = "fork fails %s" % options
        r = run([program, "-u", "-e", "-j", "report.xml"] + options, "none", preload=shim)
        check("%s: status %s, expected 1" % (what, r.status), r.status == 1, r.stdout)
        check("%s: 3 tests ran" % what, re.search(r"\n========== 3 tests ran", r.stdout),
              r.stdout)
        check("%s: ends failed" % what, "===== FAIL TEST(ends): test N\u00b0 1|\n" in r.stdout,
              r.stdout)
        for label in ("before): test N\u00b0 0|", "ends): test N\u00b0 1|",
                      "after): test N\u00b0 2|"):
            message = ("test_t: cannot start a process for TEST(%s: fork: "
                       "Resource temporarily unavailable; it runs in this process\n" % label)
            check("%s: message %r" % (what, message), message in r.stderr, r.stderr)
        if check("%s: JUnit file" % what, r.junit is not None):
            check("%s: ends failed" % what, r.junit.get("ends", ([], []))[0] == ["Failure"],
                  str(r.junit))
    r = run([hooks, "-u", "-e", "--isolate"], "", preload=shim)
    check("fork fails, hooks in sequence: status %s" % r.status, r.status == 0, r.stdout)
    check("fork fails, hooks in sequence: all passed", "===== PASS 6 tests\n" in r.stdout,
          r.stdout)


def check_fixtures(programs):
    """Programs of tests that pass, fail, skip (SKIP_TEST and the old SKIP)
    and use fixtures and tables: an isolated run reports what a run in one
    process reports, byte for byte but for durations, with the same status
    and the same JUnit verdicts."""
    strip = lambda out: re.sub(r"\([0-9.]+ ms( total)?\)", "(T)", out)
    for program in programs:
        name = os.path.basename(program)
        plain = run([program, "-u", "-j", "report.xml"], "")
        for options in (["--isolate"], ["--isolate", "-p", "2", "-o"]):
            what = "%s %s" % (name, " ".join(options))
            isolated = run([program, "-u", "-j", "report.xml"] + options, "")
            check("%s: status %s, expected %s" % (what, isolated.status, plain.status),
                  isolated.status == plain.status)
            check("%s: the same JUnit verdicts" % what, isolated.junit == plain.junit,
                  "%r\n%r" % (plain.junit, isolated.junit))
            if "-p" in options:
                # Which worker takes a test depends on timing: the run's
                # totals and its failed list only.
                totals = lambda out: sorted(re.findall(
                    r"^(===== (?:PASS|SKIPPED|DISABLED|FAIL) \d+ tests(?:, listed below:)?"
                    r"|===== FAIL TEST\(.*\|)$", out, re.M))
                check("%s: the same totals" % what, totals(plain.stdout) == totals(isolated.stdout),
                      "%r\n%r" % (totals(plain.stdout), totals(isolated.stdout)))
            else:
                check("%s: the same report" % what, strip(plain.stdout) == strip(isolated.stdout),
                      plain.stdout + "\n----\n" + isolated.stdout)


TAP_END_LINE = re.compile(r"TAP version 13|(not )?ok \d+ - .*|# .*|#|1\.\.\d+|Bail out! .*")


def check_tap_exit(program, rounds=20):
    """--tap -p 2: exit in a body while the test beside it notes lines
    without pause. The end writes that test's notes so far, read as its
    thread adds to them: nothing but TAP, its lines in order from the
    first, every run ending with status 3."""
    # The workers still run when exit ends the program.
    without_thread_leak_reports()
    for attempt in range(rounds):
        r = run([program, "--tap", "-p", "2"], "")
        what = "--tap -p 2, exit beside a noting test, run %d" % attempt
        if not check("%s: status %s" % (what, r.status), r.status == 3, r.stderr):
            break
        lines = r.stdout.splitlines()
        alien = [line[:80] for line in lines if not TAP_END_LINE.fullmatch(line)]
        noted = [line for line in lines if line.startswith("# noted line ")]
        whole = noted == ["# noted line %d" % k for k in range(len(noted))]
        if not (check("%s: nothing but TAP, first %r" % (what, alien[:3]), not alien)
                and check("%s: the notes so far, in order" % what, whole and noted,
                          "\n".join(noted[:3] + noted[-3:]))
                and check("%s: the end" % what,
                          r.stdout.endswith("Bail out! EXIT TEST(exits): test N\u00b0 1| "
                                            "exit status 3\n"), r.stdout[-300:])):
            break


def slot_logs_in_order(directory):
    """The texts of a -p N -o run's logs, in slot order (the workers', then
    the main thread's)."""
    def slot(name):
        return int(re.match(r"log_(?:principal_)?thread_(\d+)_id_", name).group(1))
    names = sorted((n for n in os.listdir(directory) if n.startswith("log_")), key=slot)
    return [open(os.path.join(directory, n), "rb").read() for n in names]


def check_log_writers(program, rounds=3):
    """-p 2 -o: a crash, an exit and a SIGTERM while the other worker goes
    on adding lines to its log: the report holds what each log file holds,
    in slot order (after the progress bar), and each log ends with the line of its test's end (its
    worker adds nothing after it)."""
    ends = {
        "crash": (-signal.SIGSEGV, [b"===== CRASH\033[0m TEST(ends)"]),
        "exit": (3, [b"===== EXIT\033[0m TEST(ends)"]),
        "term": (-signal.SIGTERM, [b"===== INTERRUPTED\033[0m TEST(ends)",
                                   b"===== INTERRUPTED\033[0m TEST(writes)"]),
    }
    for outcome, (status, end_lines) in ends.items():
        for attempt in range(rounds):
            what = "-p 2 -o, %s beside a writing worker, run %d" % (outcome, attempt)
            with tempfile.TemporaryDirectory() as directory:
                mark = os.path.join(directory, "mark")
                with open(os.path.join(directory, "out"), "wb") as out:
                    process = subprocess.Popen(
                        [program, "-p", "2", "-o"], cwd=directory, stdout=out,
                        stderr=subprocess.DEVNULL, start_new_session=True,
                        env=dict(os.environ, OUTCOME=outcome, SLEEP_MARK=mark))
                    if outcome == "term":
                        deadline = time.monotonic() + 60
                        while not os.path.exists(mark) and time.monotonic() < deadline:
                            time.sleep(0.01)
                        process.send_signal(signal.SIGTERM)
                    try:
                        code = process.wait(timeout=60)
                    except subprocess.TimeoutExpired:
                        os.killpg(process.pid, signal.SIGKILL)
                        code = None
                report = open(os.path.join(directory, "out"), "rb").read()
                logs = slot_logs_in_order(directory)
            if not check("%s: status %s" % (what, code), code == status):
                break
            last_lines = [log.rstrip(b"\n").rsplit(b"\n", 1)[-1] for log in logs]
            ended = [line for line in last_lines if any(e in line for e in end_lines)]
            total = sum(log.count(e) for log in logs for e in end_lines)
            # Before the logs, only the progress bar.
            joined = b"".join(logs)
            ahead = report[:len(report) - len(joined)]
            if not (check("%s: the report ends with the logs in slot order (%d bytes, logs %s)"
                          % (what, len(report), [len(log) for log in logs]),
                          report.endswith(joined) and b"line " not in ahead
                          and b"=====" not in ahead)
                    and check("%s: each end line once, last in its log: %r"
                              % (what, [line[-60:] for line in last_lines]),
                              len(ended) == len(end_lines) and total == len(end_lines))):
                break


def main():
    if sys.argv[1] == "tap_exit":
        check_tap_exit(sys.argv[2])
        for failure in failures:
            print(failure)
        return 1 if failures else 0
    if sys.argv[1] == "log_writers":
        check_log_writers(sys.argv[2])
        for failure in failures:
            print(failure)
        return 1 if failures else 0
        for failure in failures:
            print(failure)
        return 1 if failures else 0
    part, outcomes, death_c, death_cpp, hooks, shim = sys.argv[1:7]
    if part == "fixtures":
        check_fixtures(sys.argv[7:])
    elif part == "outcomes":
        check_outcomes(outcomes)
    elif part == "death":
        check_death([death_c, death_cpp])
    elif part == "dispositions":
        check_dispositions(outcomes)
    elif part == "underscore_exit":
        check_underscore_exit(outcomes)
    elif part == "exit_race":
        check_exit_while_running(outcomes)
    elif part == "std_closed":
        check_closed_std(outcomes)
    elif part == "thread_exit":
        check_thread_exit(outcomes, ([], ["-p", "2"], ["-p", "4"], ["--isolate"],
                                     ["-p", "4", "--isolate"]), rounds=10)
    elif part == "hooks":
        check_hooks(hooks)
    elif part == "fork_fails":
        check_fork_fails(outcomes, hooks, shim)
    else:
        check_options(outcomes)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
