"""An isolated run reports what a run in one process reports.

Usage: check_isolation.py RECORD

RECORD is the fixture with a test per outcome (passing and printing,
failing with two messages, the two skips, a failure on a thread the body
starts, printing on its own: a little, more than the child's pipe holds,
a line in two pieces, a line after a passing check, a shell writing to
/dev/stdout). Each reporter (the console, -q, --tap, -j) is run with and
without --isolate, sequentially and under -p 2, and the outputs are
compared whole, once normalised (durations, thread ids); the JUnit file
of an isolated run also holds, as the test's output, what its body
printed on its own, cut at 1 MiB with the count of what was left out. Then
the bodies that end their
process (pthread_exit, exit) and those that fork are checked for what
isolation promises: one result per test, no line of another thread, no
second report, nothing left running after its test.
"""

import os
import re
import subprocess
import sys
import tempfile
import time

failures = []


def check(what, condition, detail=""):
    if not condition:
        failures.append("FAIL: %s%s" % (what, ("\n" + detail) if detail else ""))
    return condition


def normalise(text):
    text = re.sub(r"\((\d+\.\d+|\d+) (ms|s|ns)\)", "(D)", text)
    text = re.sub(r"\((\d+\.\d+|\d+) (ms|s|ns) total\)", "(D total)", text)
    text = re.sub(r"==threadID== \d+", "==threadID== ID", text)
    text = re.sub(r'time="[0-9.]+"', 'time="T"', text)
    text = re.sub(r'timestamp="[^"]*"', 'timestamp="T"', text)
    text = re.sub(r'hostname="[^"]*"', 'hostname="H"', text)
    return text


def run(argv, env=None, timeout=60):
    with tempfile.TemporaryDirectory() as work:
        r = subprocess.run(argv, cwd=work, capture_output=True, timeout=timeout,
                           env=dict(os.environ, **(env or {})))
        junit = None
        path = os.path.join(work, "report.xml")
        if os.path.exists(path):
            junit = normalise(open(path, encoding="utf-8").read())
        files = sorted(os.listdir(work))
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode(), junit, files


def blocks(text):
    """Under -p the tests go to either worker: compare the lines as sorted
    lists, with the workers' numbers and their own summaries left out."""
    text = re.sub(r"thread\[\d+\]", "thread[X]", normalise(text))
    bar = re.compile(r"\[#* *\|\d+%, test N\S* \d+/\d+\]")
    # The progress bar's redraws, and a line that held only those.
    lines = [bar.sub("", l) for l in text.splitlines() if bar.sub("", l) or not bar.search(l)]
    per_worker = re.compile(r"tests (ran|passed|failed) on thread\[X\]\.?( \(D total\))?( |, listed below:)?$|"
                            r"^========== Running tests on thread|^===== FAIL TEST\(.*, on thread\[X\]$|^==========$")
    return sorted(l for l in lines if not per_worker.search(l))


REPORTERS = {"console": ["-u"], "quiet": ["-u", "-q"], "tap": ["--tap"],
             "junit": ["-u", "-j", "report.xml"]}
MODES = {"sequential": [], "p2": ["-p", "2"], "p2_ordered": ["-p", "2", "-o"]}
SAME_TESTS = ["-f", "passes:fails:skips_on:skips_test:prints_itself"]
# A body's own output under --tap, or under -o, in one process goes
# straight to standard output, not to the test's place.
TAP_TESTS = ["-f", "passes:fails:skips_on:skips_test"]
# Bodies whose own output is large or comes in pieces, for the reporters
# that show it where a sequential run in one process does (the console,
# -q; under -p a body's line in pieces meets the other worker's lines).
PRINTING_TESTS = ":prints_much:prints_in_pieces:passes_then_prints:prints_through_dev_stdout"


def check_same_reports(program):
    for reporter, options in REPORTERS.items():
        for mode, mode_options in MODES.items():
            tests = TAP_TESTS if reporter == "tap" or "-o" in mode_options else SAME_TESTS
            if reporter in ("console", "quiet") and mode == "sequential":
                tests = [tests[0], tests[1] + PRINTING_TESTS]
            argv = [program] + options + mode_options + tests
            plain = run(argv)
            isolated = run(argv + ["--isolate"])
            what = "%s %s" % (reporter, mode)
            check("%s: the same status" % what, plain[0] == isolated[0],
                  "%s %s" % (plain[0], isolated[0]))
            if mode == "sequential" or reporter == "tap":
                check("%s: the same report" % what,
                      normalise(plain[1]) == normalise(isolated[1]),
                      plain[1] + "\n---- isolated:\n" + isolated[1])
            else:
                check("%s: the same lines" % what, blocks(plain[1]) == blocks(isolated[1]),
                      plain[1] + "\n---- isolated:\n" + isolated[1])
            if reporter == "junit":
                # The same file, but that the lines a body printed on its
                # own, which only its child's pipe catches, are its output.
                expected = re.sub(
                    r'(<testcase name="prints_itself"[^>]*>\n)(    </testcase>)',
                    r"\1      <system-out>printed by the body, line 1\n"
                    r"printed by the body, line 2\n</system-out>\n\2", plain[3] or "")
                check("%s: the same JUnit file" % what, expected == isolated[3],
                      "%s\n---- isolated:\n%s" % (expected, isolated[3]))
            # What a reporter must show of the failing test.
            for needed in ("Value of: 0 == 1", "Value of 2: 2", "before the failures",
                           "after the failures"):
                shown = isolated[1] + (isolated[3] or "")
                check("%s: %r shown under --isolate" % (what, needed), needed in shown, shown)


def check_tap_body_output(program):
    for options in ([], ["-p", "2"]):
        status, out, _, _, _ = run([program, "--tap", "--isolate"] + options +
                                   ["-f", "prints_itself:prints_in_pieces"])
        check("--tap --isolate %s: a body's output as comments" % options,
              "# printed by the body, line 1\n# printed by the body, line 2\n" in out, out)
        check("--tap --isolate %s: a line written in two pieces, one comment" % options,
              "\n# a line in two pieces\n" in out, out)


def check_thread_failure(program):
    """A failure on a thread the body starts shows at its test's place, its
    message whole, as in a sequential run in one process."""
    _, plain, _, _, _ = run([program, "-u", "-f", "passes:thread_fails:skips_on"])
    for reporter, options in (("console", ["-u"]), ("tap", ["--tap"])):
        for mode in ([], ["-p", "2"]):
            _, out, _, _, _ = run([program] + options + mode +
                                  ["--isolate", "-f", "passes:thread_fails:skips_on"])
            what = "%s --isolate %s: the thread's failure" % (reporter, mode)
            if reporter == "console" and not mode:
                check("%s: as in one process" % what, normalise(plain) == normalise(out),
                      plain + "\n---- isolated:\n" + out)
                continue
            # TAP comments follow their test's line; the console's lines
            # come between its RUN and DONE lines.
            lead = "# " if reporter == "tap" else ""
            place = (r"\nnot ok \d+ - TEST\(thread_fails\)[^\n]*\n(.*?)\n(?:ok|not ok|1\.\.)"
                     if reporter == "tap" else
                     r"====== RUN TEST\(thread_fails\)(.*?)===== DONE [^\n]*TEST\(thread_fails\)")
            own = re.search(place, normalise(out).replace("\033[0m", ""), re.S)
            check("%s: in its test" % what,
                  own is not None and (lead + " Value of 4: 4") in own.group(1)
                  and (lead + "Expected: (4) == (5) :") in own.group(1), out)


def much_output():
    """What prints_much writes, its own lines and its framework text."""
    lines = "".join("body line %05d %s\n" % (k, "." * 50) for k in range(40000))
    return lines + "y" * ((3 << 19) - 1) + "\n" + "after the long line\n"


def check_junit_much_output(program):
    """The first MiB of an isolated body's output, then what was left out."""
    whole = much_output()
    kept = whole[:1 << 20]
    expected = kept + ("" if kept.endswith("\n") else "\n") + (
        "[... %d more bytes left out: the report keeps them]\n" % (len(whole) - len(kept)))
    for options in ([], ["-p", "2"]):
        _, _, _, junit, _ = run([program, "-u", "-j", "report.xml", "--isolate"] + options +
                                ["-f", "passes:prints_much"])
        found = re.search(r'<testcase name="prints_much".*?<system-out>(.*?)</system-out>',
                          junit or "", re.S)
        what = "-j --isolate %s: prints_much's output" % options
        if check("%s: there" % what, found is not None, (junit or "")[:2000]):
            out = found.group(1)
            check("%s: its first MiB and the count of the rest" % what, out == expected,
                  "%d bytes, ends %r; expected %d, ending %r" % (len(out), out[-120:],
                                                                  len(expected), expected[-120:]))


def check_ending_bodies(program):
    for ending in ("ends_thread", "ends_exit"):
        # One TAP result for the test, and a plan.
        for options in ([], ["-p", "2"]):
            status, out, _, _, _ = run([program, "--tap", "--isolate"] + options +
                                       ["-f", "passes:%s:fails" % ending])
            what = "%s --tap --isolate %s" % (ending, options)
            results = [l for l in out.splitlines() if re.match(r"(not )?ok \d+", l)]
            check("%s: three results" % what, len(results) == 3, out)
            check("%s: numbered 1 to 3" % what,
                  [int(l.split()[1 if l.startswith("ok") else 2]) for l in results] == [1, 2, 3],
                  out)
            check("%s: one plan" % what, out.count("\n1..3\n") == 1, out)
            check("%s: its messages" % what, "# before " in out, out)
        # Under -p 4 the child writes no line of the other workers.
        for ordered in ([], ["-o"]):
            status, out, _, _, _ = run([program, "-u", "-p", "4", "--isolate"] + ordered +
                                       ["-f", "passes:%s:fails:skips_on:prints_itself" % ending])
            what = "%s -p 4 --isolate %s" % (ending, ordered)
            check("%s: five RUN lines" % what, out.count("====== RUN ") == 5, out)
            check("%s: five DONE lines" % what, out.count("===== DONE ") == 5, out)
            check("%s: one summary" % what, out.count("tests ran on 4 threads") == 1, out)


def check_forking_bodies(program):
    for test in ("forks_returns", "forks_exits"):
        for options in ([], ["--isolate"], ["-p", "2"], ["-p", "2", "--isolate"], ["--tap"],
                        ["--tap", "--isolate"], ["-j", "report.xml"]):
            argv = [program, "-u"] + options + ["-f", "passes:%s:fails" % test]
            status, out, err, junit, files = run(argv)
            what = "%s %s" % (test, options)
            if "--tap" in options:
                check("%s: one plan" % what, out.count("1..3") == 1, out)
                check("%s: three results" % what,
                      len(re.findall(r"^(not )?ok \d+", out, re.M)) == 3, out)
            else:
                check("%s: one header" % what,
                      len(re.findall(r"^========== Running (\d+ tests\.|tests on \d+ threads)$",
                                     out, re.M)) == 1, out)
                check("%s: three tests ran once" % what, out.count("====== RUN ") == 3, out)
                check("%s: one summary" % what,
                      len(re.findall(r"^========== 3 tests ran( on 2 threads)?\.", out, re.M)) == 1,
                      out)
            check("%s: the forked test passed" % what,
                  "FAIL TEST(%s)" % test not in out and "not ok 3 " not in out, out)
            if test == "forks_exits":
                check("%s: the forked process's own line" % what,
                      out.count("printed by the forked process") == 1, out)
            if junit is not None:
                check("%s: one JUnit file of three cases" % what, junit.count("<testcase ") == 3,
                      junit)


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def check_escaped_grandchild(program):
    for options in (["--isolate"], ["-p", "2", "--isolate"], ["-p", "2", "-o", "--isolate"]):
        with tempfile.TemporaryDirectory() as work:
            mark = os.path.join(work, "pid")
            argv = [program, "-u"] + options + ["-f", "forks_escapes:passes:fails:prints_itself"]
            r = subprocess.run(argv, capture_output=True, timeout=60,
                               env=dict(os.environ, FORK_MARK=mark))
            out = r.stdout.decode("utf-8", "replace")
            what = "setsid grandchild %s" % options
            for _ in range(50):
                if os.path.exists(mark) and os.path.getsize(mark) > 0:
                    break
                time.sleep(0.02)
            if not check("%s: it started" % what, os.path.exists(mark)):
                continue
            pid = int(open(mark).read())
            check("%s: not alive after the run" % what, not alive(pid))
            time.sleep(0.3)
            check("%s: still not alive later" % what, not alive(pid))
            # Its lines belong to its test only: none after that test's end.
            lines = out.splitlines()
            own = [i for i, l in enumerate(lines) if l.startswith("escaped line")]
            done = [i for i, l in enumerate(lines) if l.startswith("===== DONE") and "forks_escapes" in l]
            if options == ["--isolate"] and own and done:
                check("%s: its lines inside its test" % what, max(own) < done[0], out)
            check("%s: its lines in no other test" % what,
                  all("escaped line" not in l for l in lines if "prints_itself" in l), out)


def main():
    program = sys.argv[1]
    check_same_reports(program)
    check_tap_body_output(program)
    check_thread_failure(program)
    check_junit_much_output(program)
    check_ending_bodies(program)
    check_forking_bodies(program)
    check_escaped_grandchild(program)
    return report()


def report():
    """Prints the failures; the exit status of the check."""
    for failure in failures:
        print(failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
