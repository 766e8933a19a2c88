"""Checks on threads that a test starts count for that test: the verdicts,
JUnit's failures and the exit status are the sequential run's under -p,
-p -o and --isolate; a check that a pool thread makes after the test that
started it has ended counts for no test. A started thread's failure text
is the test's, where every reporter puts a failure of the body's own
thread: TAP's comments under its line, between its RUN and FAIL lines on
the console and under -q. A body and four threads it started, checking at
the same moment, keep every count and report each failure whole, once,
in every mode and reporter.

check_started_threads.py <program> [--thread-sanitizer]

Under the thread sanitizer a child forked by a multi-threaded parent may
start no thread (the sanitizer ends it), so -p --isolate, and --isolate
under --tap (whose parent runs a thread of its own), are left out there.
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

THREAD_TESTS = "std_thread_fails:pthread_passes:nested_thread_fails:main_thread_passes"
FAILING = {"std_thread_fails", "nested_thread_fails"}
PASSING = {"pthread_passes", "main_thread_passes"}
MODES = [[], ["-p", "2"], ["-p", "2", "-o"], ["--isolate"], ["-p", "2", "--isolate"]]


def run(program, argv, work):
    junit = os.path.join(work, "junit.xml")
    if os.path.exists(junit):
        os.remove(junit)
    result = subprocess.run([program, "-u", "-e", "--junit=" + junit] + argv, cwd=work,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            timeout=60)
    failures = {}
    for case in ET.parse(junit).getroot().iter("testcase"):
        failures[case.get("name").rsplit(".", 1)[0]] = [f.get("message", "") + (f.text or "")
                                      for f in case.findall("failure")]
    return result, failures


# The reporters whose text for a test is checked, and how each shows
# that the failure at `place` belongs to `test`: the lines between the
# test's start and its end, and whether the place is among them.
def tap_text(out, test):
    lines = out.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("not ok ") and ("TEST(%s)" % test) in line:
            end = i + 1
            while end < len(lines) and lines[end].startswith("#"):
                end += 1
            return lines[i + 1:end]
    return None


def console_text(out, test):
    lines = out.splitlines()
    start = [i for i, l in enumerate(lines) if "RUN" in l and ("TEST(%s)" % test) in l]
    end = [i for i, l in enumerate(lines) if "tests failed from TEST(%s)" % test in l]
    if len(start) != 1 or len(end) != 1 or end[0] < start[0]:
        return None
    return lines[start[0] + 1:end[0]]


REPORTERS = [("--tap", tap_text), ("-q", console_text), ("console", console_text)]
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fixtures",
                      "parallel", "started_threads.cpp")


def place_of(statement):
    with open(SOURCE) as source:
        for number, line in enumerate(source, 1):
            if statement in line:
                return "started_threads.cpp:%d:" % number
    raise SystemExit("no %r in %s" % (statement, SOURCE))


FAILURE_PLACES = {"std_thread_fails": place_of("EXPECT_EQ(1, 2)"),
                  "nested_thread_fails": place_of("EXPECT_TRUE(false)")}


def check_failure_texts(program, modes, work, problems, sanitizer):
    for mode in modes:
        for reporter, text_of in REPORTERS:
            # Under either sanitizer an isolated child that starts a thread
            # from a started thread under --tap can die (thread) or hang
            # (address, about 1 run in 20): the sanitizers' runtime in a
            # forked child, not the report; the plain build checks it.
            if sanitizer and reporter == "--tap" and "--isolate" in mode:
                continue
            argv = mode + ([] if reporter == "console" else [reporter])
            what = " ".join(argv)
            result = subprocess.run([program, "-u", "--filter=" + THREAD_TESTS] + argv, cwd=work,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                    timeout=60)
            for name, place in FAILURE_PLACES.items():
                text = text_of(result.stdout, name)
                if text is None or not any(place in line for line in text):
                    problems.append("%s: the failure at %s is not in %s's text:\n%s"
                                    % (what, place, name, result.stdout))
                if result.stdout.count(place) != 1:
                    problems.append("%s: the failure at %s is not written once:\n%s"
                                    % (what, place, result.stdout))


CONCURRENT_PASSES = 5 * 3000
CONCURRENT_INDEXES = range(5)


def check_concurrent(program, modes, work, problems, sanitizer):
    for mode in modes:
        for reporter in ("console", "-q", "--tap"):
            if sanitizer and reporter == "--tap" and "--isolate" in mode:
                continue  # as in check_failure_texts
            argv = mode + ([] if reporter == "console" else [reporter])
            what = "concurrent_checks " + (" ".join(argv) or "sequential")
            result, failures = run(program, argv + ["--filter=concurrent_checks"], work)
            out = result.stdout
            lines = out.splitlines()
            if reporter == "--tap":
                lines = [l[2:] for l in lines if l.startswith("# ")]
                if not any(l.startswith("not ok ") and "concurrent_checks" in l
                           for l in out.splitlines()):
                    problems.append("%s: no not ok line:\n%s" % (what, out))
            else:
                if ("===== FAIL 5 tests failed from TEST(concurrent_checks)" not in out or
                        "===== DONE %d tests passed from TEST(concurrent_checks)"
                        % CONCURRENT_PASSES not in out):
                    problems.append("%s: the counts are not 5 failed, %d passed:\n%s"
                                    % (what, CONCURRENT_PASSES, out[-3000:]))
            for index in CONCURRENT_INDEXES:
                at = [i for i, l in enumerate(lines) if l.strip() == "Value of index: %d" % index]
                if len(at) != 1 or at[0] + 1 >= len(lines) or \
                        lines[at[0] + 1].strip() != "Value of -1: -1":
                    problems.append("%s: the failure of thread %d is not written whole, once:\n%s"
                                    % (what, index, out[-3000:]))
            junit = "".join(failures.get("concurrent_checks", []))
            if junit.count("check_many(): Failure") != 5 or \
                    any(junit.count("Value of index: %d \n Value of -1: -1" % index) != 1
                        for index in CONCURRENT_INDEXES):
                problems.append("%s: JUnit has not the 5 failures: %r" % (what, junit))


def main():
    program = os.path.abspath(sys.argv[1])
    modes = MODES
    if "--thread-sanitizer" in sys.argv[2:]:
        modes = [mode for mode in MODES if not ("-p" in mode and "--isolate" in mode)]
    problems = []
    with tempfile.TemporaryDirectory() as work:
        for mode in modes:
            what = " ".join(mode) or "sequential"
            result, failures = run(program, mode + ["--filter=" + THREAD_TESTS], work)
            if result.returncode != 1:
                problems.append("%s: exit status %d, expected 1" % (what, result.returncode))
            for name in FAILING:
                if not failures.get(name):
                    problems.append("%s: JUnit shows no failure for %s" % (what, name))
                elif not any(FAILURE_PLACES[name] in f and "Failure" in f for f in failures[name]):
                    problems.append("%s: JUnit's failure of %s has not its text: %r"
                                    % (what, name, failures[name]))
            for name in PASSING:
                if name not in failures or failures[name]:
                    problems.append("%s: %s should pass, JUnit: %r" % (what, name, failures.get(name)))
            summary = [l for l in result.stdout.splitlines() if l.startswith("===== PASS ")
                       or l.startswith("===== FAIL ")]
            if "===== PASS 2 tests" not in summary or "===== FAIL 2 tests, listed below:" not in summary:
                problems.append("%s: the summary is not 2 passed, 2 failed: %r" % (what, summary))
            if "runs no test" in result.stderr:
                problems.append("%s: a check found no test: %r" % (what, result.stderr))
        sanitizer = bool({"--thread-sanitizer", "--address-sanitizer"} & set(sys.argv[2:]))
        check_concurrent(program, modes, work, problems, sanitizer)
        # Children forked while a started thread reports: none hangs.
        for mode in modes:
            result, failures = run(program, mode + ["--filter=forks_while_thread_reports"], work)
            if result.returncode != 0 or failures.get("forks_while_thread_reports") != []:
                problems.append("forks %s: status %d, JUnit: %r\n%s"
                                % (" ".join(mode), result.returncode,
                                   failures.get("forks_while_thread_reports"), result.stdout[-2000:]))
        check_failure_texts(program, modes, work, problems, sanitizer)
        # One worker takes the pool's tests in order: the pool thread's
        # check comes after pool_start has ended.
        result, failures = run(program, ["-p", "1", "--filter=pool_*"], work)
        for name in ("pool_start", "pool_later"):
            if name not in failures or failures[name]:
                problems.append("pool: %s should pass, JUnit: %r" % (name, failures.get(name)))
        if "ran on a thread that runs no test" not in result.stderr:
            problems.append("pool: the late check was not said to count for no test: %r"
                            % result.stderr)
        # The thread that reuse_prints starts may get the id of the worker
        # that ran reuse_short, which has ended: its line still goes to
        # standard output, before the merged logs.
        printed = "printed by a thread the test started\n"
        for attempt in range(12):
            result, failures = run(program, ["-p", "2", "-o", "--filter=reuse_*"], work)
            out = result.stdout
            logs = out.find("========== Running tests on thread[")
            at = out.find(printed)
            if at < 0 or logs < 0 or at > logs or out.count(printed) != 1:
                problems.append("reuse, run %d: the started thread's line is not on standard "
                                "output before the logs:\n%s" % (attempt, out))
                break
    for problem in problems:
        print("FAIL:", problem)
    if problems:
        sys.exit(1)
    print("all passed")


if __name__ == "__main__":
    main()
