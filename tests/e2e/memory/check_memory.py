"""Runs that run out of memory, in each mode.

Usage: check_memory.py PART MODE SUITE FAIL_ALLOC BODIES NULL_MALLOC

PART is limits (the suite under address-space limits from tight to loose),
injected (the suite with the N-th allocation from main on failing, for
every N: from it on, and only it) or bodies (bodies that run out of memory
themselves). MODE names a row of MODES.

Whatever fails, a run either completes or ends with its report so far:
never by a signal, status 1 under -e (the suite has a failing test),
"test_t: out of memory (...)" on standard error when it ends early, a
JUnit file written also when the run ends early (when one test runs at a
time: one that parses, every test it holds as ended with its closing line
on standard output), and no log left behind under -r.
"""

import os
import re
import resource
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from concurrent.futures import ThreadPoolExecutor

failures = []


def check(what, condition, detail=""):
    if not condition:
        failures.append("FAIL: %s%s" % (what, ("\n" + detail) if detail else ""))
    return condition


# Each mode's options; every run also takes -u -e -j j.xml.
MODES = {
    "sequential": [],
    "parallel": ["-p", "8"],
    "ordered": ["-p", "8", "-o"],
    "ordered_removed": ["-p", "8", "-o", "-r"],
    "saved": ["-p", "8", "-s", "save.txt"],
    "isolated": ["--isolate"],
    "parallel_isolated": ["-p", "8", "--isolate"],
    "tap": ["--tap"],
}

# Address-space limits in KiB, from a little above what the program needs
# to load to more than it needs: in between, thread stacks, slot buffers,
# the run table and the JUnit texts fail in turn.
LIMITS = [8000, 10000, 12000, 16000, 20000, 24000, 28000, 32000, 40000, 48000, 64000, 100000]

OOM_END = re.compile(r"^test_t: out of memory \([^)]*\); the run ends with its report so far$",
                     re.M)
OOM_ANY = re.compile(r"^test_t: out of memory \([^)]*\)", re.M)


class Result:
    pass


def run(argv, limit=None, env=None):
    r = Result()
    with tempfile.TemporaryDirectory() as directory:
        def limit_memory():
            resource.setrlimit(resource.RLIMIT_AS, (limit * 1024, limit * 1024))
        process = subprocess.run(argv, cwd=directory, env=dict(os.environ, **(env or {})),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 preexec_fn=limit_memory if limit is not None else None,
                                 timeout=120)
        r.status = process.returncode
        r.out = process.stdout.decode("utf-8", "replace")
        r.err = process.stderr.decode("utf-8", "replace")
        r.junit = read(os.path.join(directory, "j.xml"))
        r.save = read(os.path.join(directory, "save.txt"))
        r.logs = sorted(name for name in os.listdir(directory) if name.startswith("log_"))
        r.count = read(os.path.join(directory, "count"))
    return r


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except FileNotFoundError:
        return None


def ended_on_stdout(text, tap):
    """The labels of the tests whose closing line the text holds."""
    if tap:
        return set(re.findall(r"^(?:not )?ok \d+ - (TEST\(.*?\|)", text, re.M))
    return set(re.findall(r"^===== DONE \d+ tests passed from (TEST\(.*?\|)", text, re.M))


def junit_cases(text):
    """The (name, ended) pairs of the file's cases; None when it does not parse."""
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError:
        return None
    return [(case.get("name"), case.find("error") is None) for case in root.iter("testcase")]


class Reference:
    """The suite's JUnit names and labels, in run order, from a run without limits."""

    def __init__(self, suite):
        r = run([suite, "-u", "-e", "-j", "j.xml"])
        labels = re.findall(r"^===== DONE \d+ tests passed from (TEST\(.*?\|)", r.out, re.M)
        names = [name for name, _ in junit_cases(r.junit)]
        self.label_of = dict(zip(names, labels))
        self.count = len(labels)


def judge(what, r, mode, reference):
    tap = mode == "tap"
    detail = "status %s\n--- stderr\n%s--- stdout (end)\n%s" % (
        r.status, r.err[-2000:], re.sub(r"x{20,}", "x...", r.out)[-1500:])
    if not check("%s: ends by no signal" % what, r.status >= 0, detail):
        return
    check("%s: status 1 under -e" % what, r.status == 1, detail)
    ended_early = OOM_ANY.search(r.err) is not None
    if ended_early:
        # A test's process may say so too (under --isolate), then end by SIGABRT.
        check("%s: says once that the run ends" % what, len(OOM_END.findall(r.err)) <= 1, detail)
    else:
        summary = r"^1\.\.%d$" if tap else r"^========== %d tests ran[ .]"
        check("%s: completes, or says that memory ran out" % what,
              re.search(summary % reference.count, r.out, re.M), detail)
    on_stdout = ended_on_stdout(r.out, tap)
    # Under -p the other workers go on while the end is written: a test
    # that ends meanwhile may reach the JUnit file and not standard output,
    # what bodies print meanwhile may cut a line of the end's, and the text
    # of a running test may change while the end writes it.
    one_at_a_time = "-p" not in MODES[mode]
    if r.junit is None:
        check("%s: the JUnit file is written" % what, not OOM_END.search(r.err), detail)
    elif one_at_a_time:
        cases = junit_cases(r.junit)
        if check("%s: the JUnit file parses" % what, cases is not None, r.junit[-2000:]):
            for name, ended in cases:
                label = reference.label_of.get(name)
                if ended and label is not None:
                    check("%s: %s, in the JUnit file, has its closing line" % (what, label),
                          label in on_stdout, detail)
    if "-r" in MODES[mode]:
        check("%s: no log is left" % what, r.logs == [], "%s\n%s" % (r.logs, detail))


def options(mode):
    return ["-u", "-e", "-j", "j.xml"] + MODES[mode]


def part_limits(mode, suite, reference):
    for limit in LIMITS:
        r = run([suite] + options(mode), limit=limit)
        if "error while loading shared libraries" in r.err:
            continue  # too tight for the program to start: no run to judge
        judge("%s under ulimit -v %d" % (mode, limit), r, mode, reference)


def part_injected(mode, suite, preload, reference):
    base = {"LD_PRELOAD": preload}
    counted = run([suite] + options(mode), env=dict(base, TEST_T_FAIL_ALLOC_COUNT="count"))
    total = int(counted.count.strip()) if counted.count else 0
    check("%s: the allocations are counted" % mode, total > 0, counted.err)
    cases = [(n, once) for once in (False, True) for n in range(1, total + 2)]

    def one(case):
        n, once = case
        env = dict(base, TEST_T_FAIL_ALLOC_AT=str(n))
        if once:
            env["TEST_T_FAIL_ALLOC_ONCE"] = "1"
        return case, run([suite] + options(mode), env=env)

    with ThreadPoolExecutor(max_workers=4) as pool:
        for (n, once), r in pool.map(one, cases):
            judge("%s, allocation %d %s" % (mode, n, "failing alone" if once else "on failing"),
                  r, mode, reference)


def part_bodies(mode, bodies, null_malloc):
    isolated = "--isolate" in MODES[mode]
    tap = mode == "tap"
    # A C++ body's own std::bad_alloc fails its test, and the run goes on.
    r = run([bodies] + options(mode))
    what = "%s: a body's std::bad_alloc" % mode
    detail = "status %s\n%s\n%s" % (r.status, r.err, r.out)
    check(what + " fails its test", r.status == 1, detail)
    check(what + " is not the framework's", OOM_ANY.search(r.err) is None, detail)
    if tap:
        check(what + " is a failed test", re.search(r"^not ok \d+ - TEST\(throws_bad_alloc\)", r.out,
                                                    re.M), detail)
    else:
        check(what + " is reported", "===== EXCEPTION TEST(throws_bad_alloc): test N° 1| std::bad_alloc"
              in r.out, detail)
        check(what + " is listed as failed", "===== FAIL TEST(throws_bad_alloc): test N° 1|" in r.out,
              detail)
    check(what + ": the tests after it run", len(ended_on_stdout(r.out, tap)) == 4, detail)
    # A C body that writes through a null malloc gave crashes; the crash
    # is reported as one (under --isolate, that test's only).
    r = run([null_malloc] + options(mode))
    what = "%s: a C body's null malloc" % mode
    detail = "status %s\n%s\n%s" % (r.status, r.err, r.out)
    check(what + " is not the framework's", OOM_ANY.search(r.err) is None, detail)
    if tap:
        check(what + " is a failed test", re.search(r"^not ok \d+ - TEST\(null_malloc\)", r.out, re.M),
              detail)
    else:
        check(what + " is a crash", "===== CRASH TEST(null_malloc): test N° 1| SIGSEGV (Segmentation fault)"
              in r.out, detail)
    if isolated:
        check(what + ": the run goes on", r.status == 1 and len(ended_on_stdout(r.out, tap)) == 3,
              detail)
    else:
        check(what + ": the program ends by the signal", r.status == -11, detail)
    cases = junit_cases(r.junit or "")
    check(what + ": the JUnit file holds it as an error", cases is not None and
          ("null_malloc", False) in cases, r.junit or "")


def main():
    part, mode, suite, preload, bodies, null_malloc = sys.argv[1:7]
    if part == "bodies":
        part_bodies(mode, bodies, null_malloc)
    else:
        reference = Reference(suite)
        if part == "limits":
            part_limits(mode, suite, reference)
        else:
            part_injected(mode, suite, preload, reference)
    for failure in failures[:40]:
        print(failure)
    if len(failures) > 40:
        print("... and %d more failures" % (len(failures) - 40))
    if failures:
        return 1
    print("OK: %s %s" % (part, mode))
    return 0


if __name__ == "__main__":
    sys.exit(main())
