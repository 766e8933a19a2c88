"""The reporter-by-mode grid: one program's tests run in each mode, each
reporter's output checked against the one model of what the tests did.

Usage: check_grid.py REPORTER PROGRAM SCHEMA
REPORTER is console, quiet, tap or junit. PROGRAM is a grid fixture (the
same tests from C or C++): a passing test, one that fails twice, a
SKIP_TEST, a going-on SKIP, one that prints through the framework and on
its own, and a crash, an exit and a hang. Each run takes a selection by
filter: the ordinary tests, or two of them and one fault (without
--isolate a fault ends the run, so each has a run of its own). The modes:
sequential, -p 2, -p 2 -o, --isolate, -p 2 --isolate. Where a fault ends
the run, the report is checked for what it promises then: the tests that
ended are right, the fault is named, the stream is complete.

A cell known to fail until another part of the framework lands is listed
in KNOWN_GAPS with its reason: its failure is reported as expected, and
a pass is reported too, so that the entry can go.
"""

import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

REPORTER, PROGRAM, SCHEMA = sys.argv[1:4]
TIMEOUT = "0.5"

MODES = {
    "sequential": [],
    "-p 2": ["-p", "2"],
    "-p 2 -o": ["-p", "2", "-o"],
    "--isolate": ["--isolate"],
    "-p 2 --isolate": ["-p", "2", "--isolate"],
}
SELECTIONS = {
    "ordinary": "-fault_*",
    "crash": "passes:fails:fault_crash",
    "exit": "passes:fails:fault_exit",
    "hang": "passes:fails:fault_hang",
}


def source_line(text):
    """The line of the grid's source that holds `text`."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures",
                          "grid", "grid_cases.h")
    for number, line in enumerate(open(source), 1):
        if text in line:
            return number
    raise ValueError(text)


class Test:
    """What one test did, the same for every reporter."""

    def __init__(self, name, number, verdict, checks=(), failures=(), text=(), own=(),
                 skip_reason=None, note=None, abnormal=None):
        self.name = name
        self.number = number
        self.label = "TEST(%s): test N\u00b0 %d|" % (name, number)
        self.func = "TEST_%s____%d" % (name, number)
        self.verdict = verdict        # passed, failed, skipped
        self.checks = list(checks)    # the report's events in order: ("pass",), ("fail", lines), ("text", line)
        self.failures = list(failures)  # first line of each failure message
        self.text = list(text)        # printed through the framework
        self.own = list(own)          # written by the body to standard output itself
        self.skip_reason = skip_reason
        self.note = note              # a going-on SKIP's message
        self.abnormal = abnormal      # (word, detail)


def failure_header(line, func):
    return "tests/fixtures/grid/grid_cases.h:%d:%s(): Failure" % (line, func)


def grid_tests():
    tests = {}

    def add(test):
        tests[test.name] = test

    fails_func = "TEST_fails____1"
    first = failure_header(source_line("EXPECT_EQ_TYPE_INT(got, 2)"), fails_func)
    second = failure_header(source_line("EXPECT_TRUE(got == 3)"), fails_func)
    crash_failure = failure_header(source_line("EXPECT_TRUE(0)"), "TEST_fault_crash____5")
    add(Test("passes", 0, "passed", checks=[("pass",), ("pass",)]))
    add(Test("fails", 1, "failed",
             checks=[("fail", [first, "Expected: (got) == (2) :", " Value of got: 1 ",
                               " Value of 2: 2"]),
                     ("text", "between the failures"),
                     ("fail", [second, "Value of: got == 3", "Actual: false", "Expected: true"])],
             failures=[first, second], text=["between the failures"]))
    add(Test("skips_test", 2, "skipped", checks=[("pass",)], skip_reason="no network"))
    add(Test("skips_note", 3, "passed", checks=[("pass",), ("note", "not here"), ("pass",)],
             note="not here"))
    add(Test("prints", 4, "passed",
             checks=[("text", "printed through the framework"), ("own", "not ok 52 - printed by the body"),
                     ("own", "printed by a child process"), ("pass",)],
             text=["printed through the framework"],
             own=["not ok 52 - printed by the body", "printed by a child process"]))
    add(Test("fault_crash", 5, "failed",
             checks=[("text", "before the crash"),
                     ("fail", [crash_failure, "Value of: 0", "Actual: false", "Expected: true"])],
             failures=[crash_failure], text=["before the crash"],
             abnormal=("CRASH", "SIGSEGV (Segmentation fault)")))
    add(Test("fault_exit", 6, "failed", checks=[("text", "before the exit")],
             text=["before the exit"], abnormal=("EXIT", "exit status 3")))
    add(Test("fault_hang", 7, "failed", checks=[("text", "before the hang")],
             text=["before the hang"], abnormal=("TIMEOUT", "after %s s" % TIMEOUT)))
    return tests


TESTS = grid_tests()


def selected(selection):
    if selection == "ordinary":
        return [t for t in TESTS.values() if not t.name.startswith("fault_")]
    return [TESTS[name] for name in SELECTIONS[selection].split(":")]


# ---- the outcome of the checks ----

# (reporter, modes, selections, the start of a check's name, why it fails today)
KNOWN_GAPS = []

failures = []
expected_failures = []


gap_failures = [0] * len(KNOWN_GAPS)


def known_gap(mode, selection, what):
    for k, (reporter, modes, selections, start, why) in enumerate(KNOWN_GAPS):
        if reporter == REPORTER and (modes is None or mode in modes) and \
                (selections is None or selection in selections) and what.startswith(start):
            return k
    return None


def check(cell, what, condition, detail=""):
    mode, selection = cell
    gap = known_gap(mode, selection, what)
    name = "[%s, %s, %s] %s" % (REPORTER, mode, selection, what)
    if condition:
        return True
    if gap is not None:
        gap_failures[gap] += 1
        expected_failures.append(name + ": " + KNOWN_GAPS[gap][4])
    else:
        failures.append(name + ("\n" + detail if detail else ""))
    return False


class Run:
    pass


def run(mode, selection, extra):
    args = [PROGRAM, "-e", "--timeout", TIMEOUT, "--filter=" + SELECTIONS[selection]]
    args += MODES[mode] + extra
    r = Run()
    with tempfile.TemporaryDirectory() as directory:
        env = dict(os.environ)
        env.pop("NO_COLOR", None)
        with open(os.path.join(directory, "out"), "wb") as out:
            done = subprocess.run(args, cwd=directory, stdout=out, stderr=subprocess.PIPE, env=env,
                                  timeout=60)
        r.status = done.returncode
        r.stderr = done.stderr.decode("utf-8", "replace")
        r.out = open(os.path.join(directory, "out"), "rb").read().decode("utf-8", "replace")
        r.junit = None
        path = os.path.join(directory, "report.xml")
        if os.path.exists(path):
            r.junit = open(path, "rb").read()
            r.junit_valid = xmllint(path)
    return r


def xmllint(path):
    result = subprocess.run(["xmllint", "--noout", "--schema", SCHEMA, path],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return result.returncode == 0, result.stderr.decode("utf-8", "replace")


def ends_run(mode, selection):
    return selection != "ordinary" and "--isolate" not in mode


def expected_status(mode, selection):
    if ends_run(mode, selection) and selection == "crash":
        return -11  # the signal's own
    return 1  # a test failed (a fault under --isolate, or ending the run under -e)


# ---- the console and -q: the report's lines ----

def console_block(test, quiet):
    """The lines of a test, from RUN to DONE, as a sequential run prints them
    (the body's own writes left out: they come where the process writes)."""
    lines = ["====== RUN " + test.label]
    fails = 0
    passes = 0
    for event in test.checks:
        if event[0] == "pass":
            passes += 1
            if not quiet:
                lines += ["---------- 1 test passed from %s " % test.func, ""]
        elif event[0] == "fail":
            fails += 1
            lines += event[1] + ["", "---------- 1 test failed from %s " % test.func]
        elif event[0] == "text":
            lines.append(event[1])
        elif event[0] == "note":
            lines += ["===== SKIP " + event[1],
                      "tests/fixtures/grid/grid_cases.h:%d:%s():  Skiped" % (
                          source_line('SKIP(" %s")' % event[1]), test.func), ""]
    if test.skip_reason is not None:
        lines.append("===== SKIPPED %s %s" % (test.label, test.skip_reason))
    if test.abnormal is not None:
        # Under --isolate the run goes on: the test fails once, for its end
        # (the counts of a child that did not end are not known).
        lines.append("===== %s %s %s" % (test.abnormal[0], test.label, test.abnormal[1]))
        fails, passes = 1, 0
    if test.verdict == "failed":
        lines.append("===== FAIL %d tests failed from %s" % (max(fails, 1), test.label))
    lines += ["===== DONE %d tests passed from %s (<duration>)" % (passes, test.label), ""]
    return lines


def shown_by_quiet(test):
    return test.verdict in ("failed", "skipped") or test.note is not None


def normalise_console(text):
    text = re.sub(r"\((\d+\.\d+) ms( total)?\)", lambda m: "(<duration>%s)" % (m.group(2) or ""),
                  text)
    text = re.sub(r"\r?\[#*\s*\|\d+%, test N\u00b0 \d+/\d+\]", "", text)  # the progress bar
    text = re.sub(r" on thread\[\d+\], \d+ tests failed on thread\[\d+\]", "", text)
    text = re.sub(r",? on thread\[\d+\]", "", text)
    return text


def summary(tests):
    passed = [t for t in tests if t.verdict == "passed"]
    skipped = [t for t in tests if t.verdict == "skipped"]
    failed = [t for t in tests if t.verdict == "failed"]
    lines = ["===== PASS %d tests" % len(passed)]
    if skipped:
        lines.append("===== SKIPPED %d tests" % len(skipped))
    if failed:
        lines.append("===== FAIL %d tests, listed below:" % len(failed))
        lines += ["===== FAIL " + t.label for t in failed]
        lines += ["==========", "", "%d FAILED TESTS " % len(failed)]
    return lines


def contains_block(text_lines, block):
    n = len(block)
    return any(text_lines[k:k + n] == block for k in range(len(text_lines) - n + 1))


def check_console(cell, r, tests, quiet):
    mode, selection = cell
    every_line = normalise_console(r.out).split("\n")
    # The body's own writes come where the process writes them.
    lines = [l for l in every_line if l not in TESTS["prints"].own]
    check(cell, "exit status", r.status == expected_status(mode, selection),
          "status %s\n%s" % (r.status, r.stderr))
    check(cell, "only the report on standard error", r.stderr == "", r.stderr)
    shown = [t for t in tests if not quiet or shown_by_quiet(t)]
    if mode == "sequential" and not ends_run(mode, selection):
        expected = ["========== Running %d tests." % len(tests)]
        for t in shown:
            expected += console_block(t, quiet)
        expected += ["========== %d tests ran. (<duration> total)" % len(tests)] + summary(tests)
        check(cell, "text: the whole report", lines == expected + [""],
              "\n".join(difflib_lines(expected + [""], lines)))
    for t in shown:
        block = console_block(t, quiet)
        if t.abnormal is not None and ends_run(mode, selection):
            # Its lines, then (other workers' lines between, under -p) the
            # one that says how it ended.
            end = "===== %s %s %s" % (t.abnormal[0], t.label, t.abnormal[1])
            block = block[:block.index(end)]
            found = [k for k in range(len(lines)) if lines[k:k + len(block)] == block]
            check(cell, "fault text of %s" % t.name,
                  found != [] and end in lines[found[0] + len(block):],
                  "missing:\n%s\n%s\nin:\n%s" % ("\n".join(block), end, r.out))
            continue
        if ends_run(mode, selection) and "====== RUN " + t.label not in lines:
            continue  # had not run when the fault ended the run
        if ends_run(mode, selection) and mode != "sequential" and "===== DONE" not in "".join(
                l for l in lines if t.label in l and l.startswith("===== DONE")):
            continue  # was running when the fault ended the run
        check(cell, "text of %s" % t.name, contains_block(lines, block),
              "missing:\n%s\nin:\n%s" % ("\n".join(block), r.out))
    for t in tests:
        for own in t.own:
            check(cell, "own output of %s" % t.name, own in every_line, r.out)
    if not ends_run(mode, selection):
        # The failed tests are listed in the order they ended.
        expected = summary(tests)
        starts = [k for k, l in enumerate(lines) if l == expected[0]]
        region = lines[starts[-1]:starts[-1] + len(expected)] if starts else []
        check(cell, "summary", sorted(region) == sorted(expected),
              "missing:\n%s\nin:\n%s" % ("\n".join(expected), r.out))


def difflib_lines(expected, actual):
    import difflib
    return difflib.unified_diff(expected, actual, "expected", "actual", lineterm="", n=2)


# ---- TAP ----

TEST_LINE = re.compile(r"^(ok|not ok) (\d+) - (.*?)(?: # (SKIP)(?: (.*))?)?$")


def tap_blocks(text):
    """The stream's test points, each with its comment lines, and the lines
    that are neither (what must not be there)."""
    blocks = []
    loose = []
    other = []
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for k, line in enumerate(lines):
        m = TEST_LINE.match(line)
        if m:
            blocks.append({"status": m.group(1), "number": int(m.group(2)), "label": m.group(3),
                           "directive": m.group(4), "reason": m.group(5), "comments": []})
        elif line.startswith("#"):
            (blocks[-1]["comments"] if blocks else loose).append(line)
        elif not (k == 0 and line == "TAP version 13") and not re.match(r"^1\.\.\d+$", line) \
                and not line.startswith("Bail out! "):
            other.append(line)
    return blocks, loose, other, lines


def tap_comment_lines(test):
    """What a test's comments hold, in order (each failure in full, its
    text, the going-on SKIP's note)."""
    lines = []
    for event in test.checks:
        if event[0] == "fail":
            lines += ["# " + l if l else "#" for l in event[1]] + [
                "#", "# ---------- 1 test failed from " + test.func]
        elif event[0] == "text":
            lines.append("# " + event[1])
        elif event[0] == "note":
            lines.append("# ===== SKIP " + event[1])
    return lines


def check_tap(cell, r, tests):
    mode, selection = cell
    blocks, loose, other, lines = tap_blocks(r.out)
    check(cell, "exit status", r.status == expected_status(mode, selection),
          "status %s\n%s" % (r.status, r.stderr))
    check(cell, "nothing but TAP", not other and "\033" not in r.out, "\n".join(other))
    check(cell, "version line", lines[:1] == ["TAP version 13"], r.out)
    check(cell, "numbers", [b["number"] for b in blocks] == list(range(1, len(blocks) + 1)), r.out)
    stops = ends_run(mode, selection)
    if stops:
        check(cell, "plan and Bail out! last",
              lines[-2:-1] == ["1..%d" % len(blocks)] and lines[-1].startswith("Bail out! "),
              r.out)
    else:
        check(cell, "plan last", lines[-1:] == ["1..%d" % len(blocks)], r.out)
    by_label = {b["label"]: b for b in blocks}
    everything = "\n".join(lines)
    for t in tests:
        b = by_label.get(t.label)
        if b is None:
            check(cell, "%s reported" % t.name, stops and t.abnormal is None, r.out)
            continue
        status = "not ok" if t.verdict == "failed" else "ok"
        check(cell, "verdict of %s" % t.name, b["status"] == status, r.out)
        directive = ("SKIP", t.skip_reason) if t.verdict == "skipped" else (None, None)
        check(cell, "directive of %s" % t.name, (b["directive"], b["reason"]) == directive, r.out)
        if t.abnormal is not None:
            check(cell, "what ended %s" % t.name,
                  b["comments"][:1] == ["# %s %s" % t.abnormal], r.out)
            if stops:
                check(cell, "Bail out! names %s" % t.name,
                      lines[-1] == "Bail out! %s %s %s" % (t.abnormal[0], t.label, t.abnormal[1]),
                      r.out)
        expected = tap_comment_lines(t)
        # An end of the run follows the test's own lines with what the
        # tests that other workers still ran had written.
        own_comments = b["comments"]
        for i, c in enumerate(own_comments):
            if c.startswith("# still running, no verdict: "):
                own_comments = own_comments[:i]
                break
        got = [c for c in own_comments if c in expected]
        check(cell, "text of %s" % t.name, got == expected,
              "expected:\n%s\ngot:\n%s" % ("\n".join(expected), "\n".join(b["comments"])))
        for own in t.own:
            # In a sequential run, with the test; under -p, where it arrives.
            where = "\n".join(b["comments"]) if "-p" not in mode else everything
            check(cell, "own output of %s as a comment" % t.name, "# " + own in where.split("\n"),
                  r.out)


def prove_reads(cell, argv, ok):
    if shutil.which("prove") is None:
        check(cell, "prove is installed", False)
        return
    with tempfile.TemporaryDirectory() as directory:
        r = subprocess.run(["prove", "--exec", " ".join(argv), "grid"], cwd=directory,
                           capture_output=True, timeout=120)
    report = (r.stdout + r.stderr).decode("utf-8", "replace")
    check(cell, "prove: result", ("Result: PASS" if ok else "Result: FAIL") in report, report)
    check(cell, "prove: no parse error", "parse error" not in report.lower() and
          "unknown" not in report.lower(), report)


def meson_reads():
    """Meson's own reading of the streams: each subtest's verdict, skips
    counted, no line it cannot parse."""
    cell = ("meson", "")
    if shutil.which("meson") is None or shutil.which("ninja") is None:
        check(cell, "meson and ninja are installed", False)
        return
    runs = {
        "ordinary": ["--tap", "--filter=-fault_*"],
        "ordinary_p2": ["--tap", "-p", "2", "--filter=-fault_*"],
        "ordinary_isolate": ["--tap", "--isolate", "--filter=-fault_*"],
        "skipped": ["--tap", "-e", "--filter=skips_test"],
        "crash": ["--tap", "--filter=passes:fault_crash"],
    }
    with tempfile.TemporaryDirectory() as project:
        with open(os.path.join(project, "meson.build"), "w") as f:
            f.write("project('grid')\nprogram = find_program(get_option('program'))\n")
            for name, args in runs.items():
                f.write("test('%s', program, args: %r, protocol: 'tap')\n" % (name, args))
        with open(os.path.join(project, "meson_options.txt"), "w") as f:
            f.write("option('program', type: 'string')\n")
        build = os.path.join(project, "build")
        r = subprocess.run(["meson", "setup", build, project, "-Dprogram=" + PROGRAM],
                           capture_output=True, timeout=120)
        if not check(cell, "meson setup", r.returncode == 0, (r.stdout + r.stderr).decode()):
            return
        r = subprocess.run(["meson", "test", "-C", build, "-v"], capture_output=True, timeout=120)
    report = (r.stdout + r.stderr).decode("utf-8", "replace")
    check(cell, "no line Meson cannot read", "unknown" not in report.lower(), report)
    # Meson's verdict of each subtest: "\u25b6 3/5 - TEST(...): test N\u00b0 2| SKIP".
    subtests = re.findall(r"\u25b6 \d+/\d+ - (TEST\(\w+\)): test N\u00b0 \d+\| (OK|FAIL|SKIP)", report)
    for label, verdict, times in (("TEST(passes)", "OK", 4), ("TEST(fails)", "FAIL", 3),
                                  ("TEST(skips_test)", "SKIP", 4), ("TEST(skips_note)", "OK", 3),
                                  ("TEST(prints)", "OK", 3), ("TEST(fault_crash)", "FAIL", 1)):
        check(cell, "meson: %s %s in %d runs" % (label, verdict, times),
              subtests.count((label, verdict)) == times, report)
    check(cell, "meson: the all-skipped run is skipped",
          re.search(r"\d+/\d+ skipped\s+SKIP", report) is not None, report)


def tap_saved_and_interrupted():
    """-s FILE under -p saves the stream; SIGTERM ends it as a fault does."""
    for selection in ("ordinary", "crash"):
        cell = ("-p 2 -s FILE", selection)
        with tempfile.TemporaryDirectory() as directory:
            r = subprocess.run([PROGRAM, "--tap", "-p", "2", "-s", "saved.tap",
                                "--filter=" + SELECTIONS[selection]], cwd=directory,
                               capture_output=True, timeout=60)
            saved = open(os.path.join(directory, "saved.tap"), "rb").read()
            check(cell, "the save file holds the stream", saved == r.stdout and saved != b"",
                  "%r\n%r" % (saved, r.stdout))
    # A save file that cannot be written is named with the reason; the
    # stream still arrives whole.
    with tempfile.TemporaryDirectory() as directory:
        open(os.path.join(directory, "regular"), "w").close()
        for save, said in (("/dev/full", "cannot write save file '/dev/full' in full"),
                           (os.path.join(directory, "regular", "saved.tap"),
                            "cannot open save file '%s': Not a directory"
                            % os.path.join(directory, "regular", "saved.tap"))):
            cell = ("-p 2 -s " + save, "ordinary")
            r = subprocess.run([PROGRAM, "--tap", "-p", "2", "-s", save,
                                "--filter=" + SELECTIONS["ordinary"]], cwd=directory,
                               capture_output=True, timeout=60)
            error = r.stderr.decode("utf-8", "replace")
            check(cell, "the save file's failure is said", said in error, error)
            check(cell, "the stream ends with its plan",
                  re.search(rb"\n1\.\.\d+\n$", r.stdout) is not None, r.stdout)
    for mode in ("sequential", "-p 2"):
        cell = (mode, "SIGTERM")
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "out")
            mark = os.path.join(directory, "hanging")
            with open(path, "wb") as out:
                process = subprocess.Popen([PROGRAM, "--tap", "--filter=passes:fault_hang"] +
                                           MODES[mode], stdout=out, cwd=directory,
                                           env=dict(os.environ, HANG_MARK=mark))
                # The hanging test's text is in the stream only at its end:
                # the body says by a mark file that it hangs.
                deadline = time.monotonic() + 60
                while not os.path.exists(mark) and time.monotonic() < deadline:
                    time.sleep(0.01)
                process.send_signal(signal.SIGTERM)
                status = process.wait(timeout=60)
            text = open(path, "rb").read().decode("utf-8", "replace")
        label = TESTS["fault_hang"].label
        check(cell, "SIGTERM: status", status == -signal.SIGTERM, str(status))
        check(cell, "SIGTERM: the test, what ended it, its text, the plan, Bail out!",
              text.endswith("not ok 2 - %s\n# INTERRUPTED SIGTERM (Terminated)\n# before the hang\n"
                            "1..2\nBail out! INTERRUPTED %s SIGTERM (Terminated)\n" % (label, label)),
              text)


def tap_driver_reads():
    """Automake's tap-driver.sh: each subtest's verdict; a non-zero status
    is an ERROR of its own unless --ignore-exit."""
    cell = ("tap-driver.sh", "")
    drivers = sorted(glob.glob("/usr/share/automake*/tap-driver.sh"))
    if not check(cell, "tap-driver.sh is installed (Debian: automake)", drivers != []):
        return
    for flags, error in (([], True), (["--ignore-exit"], False)):
        with tempfile.TemporaryDirectory() as directory:
            subprocess.run(["sh", drivers[-1], "--test-name", "grid", "--log-file", "grid.log",
                            "--trs-file", "grid.trs"] + flags +
                           ["--", PROGRAM, "--tap", "-e", "--filter=-fault_*"],
                           cwd=directory, capture_output=True, timeout=120,
                           env=dict(os.environ, AM_TAP_AWK="awk"))
            trs = open(os.path.join(directory, "grid.trs")).read()
        results = re.findall(r"^:test-result: (\w+)", trs, re.M)
        expected = ["PASS", "FAIL", "SKIP", "PASS", "PASS"] + (["ERROR"] if error else [])
        check(cell, "tap-driver.sh %s: the results" % flags, results == expected, trs)


# ---- JUnit ----

def check_junit(cell, r, tests):
    mode, selection = cell
    check(cell, "exit status", r.status == expected_status(mode, selection),
          "status %s\n%s" % (r.status, r.stderr))
    if not check(cell, "JUnit file written", r.junit is not None, r.stderr):
        return
    valid, why = r.junit_valid
    check(cell, "JUnit file valid under junit-10.xsd", valid, why)
    root = ElementTree.fromstring(r.junit)
    cases = {}
    for case in root.iter("testcase"):
        cases[case.get("name")] = case

    def case_of(test):
        for name, case in cases.items():
            if name == test.name or name == "%s.%d" % (test.name, test.number):
                return case
        return None

    for t in tests:
        case = case_of(t)
        if case is None:
            check(cell, "%s has a case" % t.name, ends_run(mode, selection) and t.abnormal is None,
                  r.junit.decode())
            continue
        kinds = [child.tag for child in case if child.tag in ("failure", "error", "skipped")]
        if t.abnormal is not None:
            errors = case.findall("error")
            check(cell, "%s is an error" % t.name, len(errors) == 1 and
                  t.abnormal[1] in (errors[0].get("message") or ""), r.junit.decode())
        elif t.verdict == "failed":
            text = "".join(f.text or "" for f in case.findall("failure"))
            check(cell, "%s failed with its messages" % t.name, kinds and set(kinds) == {"failure"} and
                  all(f in text for f in t.failures), r.junit.decode())
        elif t.verdict == "skipped":
            skipped = case.findall("skipped")
            check(cell, "%s skipped" % t.name, kinds == ["skipped"] and
                  skipped[0].get("message") == t.skip_reason, r.junit.decode())
        else:
            what = "going-on SKIP: %s passed" % t.name if t.note else "%s passed" % t.name
            check(cell, what, kinds == [], r.junit.decode())
        out = "".join(o.text or "" for o in case.findall("system-out"))
        for line in t.text:
            check(cell, "text of %s in system-out" % t.name, line in out, r.junit.decode())
    suites = list(root.iter("testsuite"))
    counted = sum(int(s.get("tests")) for s in suites)
    check(cell, "JUnit counts its cases", counted == len(cases), r.junit.decode())


# ---- the grid ----

def main():
    extra = {"console": ["-u"], "quiet": ["-u", "-q"], "tap": ["--tap"],
             "junit": ["-u", "-j", "report.xml"]}[REPORTER]
    for mode in MODES:
        for selection in SELECTIONS:
            cell = (mode, selection)
            tests = selected(selection)
            r = run(mode, selection, extra)
            if REPORTER in ("console", "quiet"):
                check_console(cell, r, tests, REPORTER == "quiet")
            elif REPORTER == "tap":
                check_tap(cell, r, tests)
            else:
                check_junit(cell, r, tests)
    if REPORTER == "tap":
        cell = ("sequential", "skipped")
        r = subprocess.run([PROGRAM, "--tap", "-e", "--filter=skips_test"], capture_output=True)
        check(cell, "an all-skipped run exits 0", r.returncode == 0, str(r.returncode))
        r = subprocess.run([PROGRAM, "-u", "-e", "--filter=skips_test"], capture_output=True)
        check(cell, "an all-skipped run without --tap exits 77", r.returncode == 77,
              str(r.returncode))
        for mode in ("sequential", "-p 2", "--isolate"):
            prove_reads((mode, "ordinary"), [PROGRAM, "--tap", "--filter=-fault_*"] + MODES[mode],
                        False)
            prove_reads((mode, "skipped"), [PROGRAM, "--tap", "--filter=skips_*"] + MODES[mode],
                        True)
        prove_reads(("sequential", "crash"), [PROGRAM, "--tap", "--filter=passes:fault_crash"],
                    False)
        meson_reads()
        tap_driver_reads()
        tap_saved_and_interrupted()
    for name in expected_failures:
        print("expected failure:", name)
    for k, gap in enumerate(KNOWN_GAPS):
        if gap[0] == REPORTER and gap_failures[k] == 0:
            print("no check failed of the known gap, which can go:", gap[4])
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print("all checks passed")


main()
