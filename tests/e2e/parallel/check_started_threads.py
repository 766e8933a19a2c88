"""Checks on threads that a test starts count for that test: the verdicts,
JUnit's failures and the exit status are the sequential run's under -p,
-p -o and --isolate; a check that a pool thread makes after the test that
started it has ended counts for no test.

check_started_threads.py <program> [--thread-sanitizer]

Under the thread sanitizer a child forked by a multi-threaded parent may
start no thread (the sanitizer ends it), so -p --isolate is left out there.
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
            for name in PASSING:
                if name not in failures or failures[name]:
                    problems.append("%s: %s should pass, JUnit: %r" % (what, name, failures.get(name)))
            summary = [l for l in result.stdout.splitlines() if l.startswith("===== PASS ")
                       or l.startswith("===== FAIL ")]
            if "===== PASS 2 tests" not in summary or "===== FAIL 2 tests, listed below:" not in summary:
                problems.append("%s: the summary is not 2 passed, 2 failed: %r" % (what, summary))
            if "runs no test" in result.stderr:
                problems.append("%s: a check found no test: %r" % (what, result.stderr))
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
