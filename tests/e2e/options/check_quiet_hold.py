"""-q past what it keeps in memory: a test that prints more than that is
written out whole and in order when it fails or skips, and dropped when it
passes, in every mode. What -q prints is checked against the same mode's
run without -q (durations masked): the latter with the passing tests' lines
taken out. When its file cannot take the lines, -q says so once and
prints them instead of losing any.

  check_quiet_hold.py FIXTURE
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import report_model as m  # noqa: E402

PASSING = ["small_passes", "edge_passes", "large_passes", "crashes_after_lines"]
KEPT = ["small_fails", "edge_below_fails", "edge_fails", "large_fails", "large_skips", "after_large"]
TAG = {"small_fails": "small_fails", "small_passes": "small_passes",
       "edge_below_fails": "edge_below", "edge_fails": "edge", "edge_passes": "edge_passes",
       "large_fails": "large_fails", "large_passes": "large_passes", "large_skips": "large_skips",
       "after_large": None, "crashes_after_lines": "crashes"}

# (label, options, how the report is compared): "whole" compares the
# reports; "blocks" each kept test's lines from RUN to DONE (the slots of an
# ordered run differ from run to run); "lines" the lines that name each
# kept test, in order (workers' lines interleave).
MODES = [
    ("sequential", [], "whole"),
    ("--isolate", ["--isolate"], "whole"),
    ("-p 4 -o", ["-p", "4", "-o", "-r"], "blocks"),
    ("-p 4", ["-p", "4"], "lines"),
    ("-p 3 --isolate", ["-p", "3", "--isolate"], "lines"),
]

THREAD = re.compile(r" on thread\[\d+\]")
THREAD_FAILURES = re.compile(r"\d+ tests failed on thread\[\d+\]")


def unthreaded(line):
    """A line without the slot that ran its test (it varies between runs)."""
    return THREAD.sub("", THREAD_FAILURES.sub("N tests failed", line))
failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)


def run(fixture, options, env=None):
    result = subprocess.run([fixture, "-u"] + options, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env, check=False)
    return m.normalise(result.stdout.decode("utf-8", "replace"), "ms"), \
        result.stderr.decode("utf-8", "replace")


def owner(line):
    """The test that a line of the report belongs to, or None."""
    for name, tag in TAG.items():
        if tag is not None and line.startswith(tag + " " * (12 - len(tag)) + " line "):
            return name
        if "TEST(%s)" % name in line:
            return name
    return None


def without_passing(report):
    """The report with the passing tests' blocks (RUN to the blank line
    after DONE) taken out, when each test's lines stay together."""
    out, skipping, done = [], False, False
    for line in report.splitlines(True):
        if line.startswith("====== RUN ") and owner(line) in PASSING:
            skipping, done = True, False
        if not skipping:
            out.append(line)
        elif line.startswith("===== DONE "):
            done = True
        elif done and line == "\n":
            skipping = False
    return "".join(out)


def body_lines(report, name):
    return [line for line in report.splitlines() if TAG[name] and owner(line) == name
            and not line.startswith("=")]


def named_lines(report, name):
    return [unthreaded(line) for line in report.splitlines() if owner(line) == name]


def block(report, name):
    """A test's lines from its RUN line to its DONE line, thread masked."""
    lines = [unthreaded(line) for line in report.splitlines()]
    start = [i for i, line in enumerate(lines) if line.startswith("====== RUN TEST(%s)" % name)]
    end = [i for i, line in enumerate(lines) if line.startswith("===== DONE ")
           and "from TEST(%s)" % name in line]
    return lines[start[0]:end[0] + 1] if len(start) == 1 and len(end) == 1 else None


def check_mode(fixture, label, options, how):
    full, _ = run(fixture, options)
    quiet, errors = run(fixture, options + ["-q"])
    expect(errors == "", "%s: -q said %r" % (label, errors[:200]))
    for name in PASSING:
        expect(not any(owner(line) == name for line in quiet.splitlines()),
               "%s: lines of the passing %s printed" % (label, name))
    if how == "whole":
        expect(quiet == without_passing(full),
               "%s: -q is not the full report without its passing tests" % label)
        return
    for name in KEPT:
        if how == "blocks":
            expect(block(quiet, name) is not None and block(quiet, name) == block(full, name),
                   "%s: the block of %s differs from the run without -q" % (label, name))
        else:
            expect(named_lines(quiet, name) == named_lines(full, name),
                   "%s: the lines of %s differ from the run without -q" % (label, name))


def check_no_file(fixture):
    """Files of at most 64 KiB: one message, and every line printed."""
    env = dict(os.environ, QUIET_HOLD_SMALL_FILES="1")
    quiet, errors = run(fixture, ["-q"], env)
    messages = [line for line in errors.splitlines() if "the lines that -q holds" in line]
    expect(len(messages) == 1 and messages[0].startswith("test_t: cannot spill to a file"),
           "small files: the message is %r" % errors[:300])
    full, _ = run(fixture, [])
    for name in KEPT + ["large_passes"]:
        expect(body_lines(quiet, name) == body_lines(full, name),
               "small files: the lines of %s differ from the run without -q" % name)
    expect("small_passes " not in quiet, "small files: a passing test under the limit printed")


def check_crash(fixture):
    """A crash past the limit: the held lines from the RUN line on, as
    many as the end's buffer takes, then the CRASH line."""
    env = dict(os.environ, QUIET_HOLD_CRASH="1")
    quiet, _ = run(fixture, ["-q", "-f", "crashes_after_lines"], env)
    lines = quiet.splitlines()
    body = body_lines(quiet, "crashes_after_lines")
    expect(len(body) > 1000 and body == ["%-12s line %07d %s" % ("crashes", i, "." * 40)
                                         for i in range(len(body))],
           "crash: the held lines are not the test's first ones in order")
    expect(any(line.startswith("====== RUN TEST(crashes_after_lines)") for line in lines),
           "crash: no RUN line")
    expect(any(line.startswith("===== CRASH TEST(crashes_after_lines)") for line in lines),
           "crash: no CRASH line after the held lines")


def main():
    fixture = sys.argv[1]
    for label, options, how in MODES:
        check_mode(fixture, label, options, how)
    check_no_file(fixture)
    check_crash(fixture)
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
