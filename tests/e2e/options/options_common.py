"""What the end-to-end checks of --list, --filter, --exit-status and --junit
share: the model of the names fixture, the plain text of a test's body and
a reader of the merged report of an ordered parallel run."""

import os
import re
import sys

E2E_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, E2E_DIR)

import report_model as m  # noqa: E402
from check_fixtures import line_of  # noqa: E402

NAMES_SOURCE = "tests/fixtures/options/names.cpp"


def names_tests(source_dir):
    """The ten tests of the names fixture, in run-list order."""
    def at(snippet):
        return line_of(source_dir, NAMES_SOURCE, snippet)

    s = NAMES_SOURCE
    return [
        m.Test("io_read", 0, [m.passed()], s),
        m.Test("io_write", 1, [m.comparison_failure(
            at("EXPECT_EQ_TYPE_INT(written, 3)"), "written", "==", "3", "2", "3")], s),
        m.Test("net_connect", 2, [m.text("connected\n"), m.passed()], s),
        m.Test("net_slow_a", 3, [m.passed()], s),
        m.Test("net_slow_b", 4, [m.truth_failure(at("ASSERT_TRUE(0)"), "0", "false", "true")], s),
        m.Test("", 5, [m.text("unnamed\n")], s),
        m.Test("parse_x1", 6, [m.passed(), m.skip(at("SKIP("), " not on this machine")], s),
        m.Test("parse_x12", 7, [m.passed()], s),
        m.Test("parse", 8, [m.comparison_failure(
            at("EXPECT_LT_TYPE_L_INT(a, b)"), "a", "<", "b", "7", "3")], s),
        m.Test("io_read", 9, [m.passed()], s),
    ]


def sequential_report(tests, colour=False, unit="ms"):
    """The report of a sequential run of `tests`, durations masked."""
    process = m.Process(colour=colour, unit=unit)
    process.runner(len(tests), tests)
    return process.text()


def body_text(test):
    """The plain lines that a test's body prints, between RUN and DONE."""
    process = m.Process(colour=False)
    for event in test.events:
        process.event(test, event)
    return process.text()


def failure_texts(test):
    """The message of each failed check of a test, in order."""
    texts = []
    for event in test.events:
        if event[0] in ("truth", "compare"):
            process = m.Process(colour=False)
            process.event(test, event)
            texts.append(process.out[0])
    return texts


BAR = re.compile(r"\|(\d+)%, test N\u00b0 (-?\d+)/(-?\d+)\]")
RUN = re.compile(r"====== RUN (.*) on thread\[(\d+)\]\n$")
TEST_FAIL = re.compile(r"===== FAIL (\d+) tests failed from (.*) on thread\[(\d+)\], "
                       r"\d+ tests failed on thread\[\d+\]\n$")
TEST_DONE = re.compile(r"===== DONE (\d+) tests passed from (.*) "
                       r"\((\d+\.\d+) ms\), on thread\[(\d+)\]\n$")
THREAD_RAN = re.compile(r"========== (\d+) tests ran on thread\[(\d+)\]\. \(.* total\)\n$")
THREAD_PASS = re.compile(r"===== PASS (\d+) tests passed on thread\[(\d+)\]\n$")


class Block:
    def __init__(self, label, thread):
        self.label = label
        self.thread = thread
        self.body = ""
        self.failed = 0
        self.passed = None
        self.seconds = None


class ParallelReport:
    """The merged report of `-u -p N -o` (milliseconds): the bar, each
    test's block, the per-thread summaries and the overall summary."""

    def __init__(self, text, threads):
        self.bar = []
        if text.startswith("\r"):
            end = text.index("\n")
            self.bar = [(int(p), int(b), int(h)) for p, b, h in BAR.findall(text[:end])]
            text = text[end + 1:]
        self.blocks = []
        self.thread_ran = {}
        self.thread_passed = {}
        self.overall = ""
        overall_at = text.rfind("========== Running tests on %d threads\n" % threads)
        if overall_at < 0:
            overall_at = len(text)
        self.overall = m.normalise(text[overall_at:], "ms")
        block = None
        for line in text[:overall_at].splitlines(True):
            if block is None:
                match = RUN.match(line)
                if match:
                    block = Block(match.group(1), int(match.group(2)))
                    continue
                match = THREAD_RAN.match(line)
                if match:
                    self.thread_ran[int(match.group(2))] = int(match.group(1))
                match = THREAD_PASS.match(line)
                if match:
                    self.thread_passed[int(match.group(2))] = int(match.group(1))
                continue
            match = TEST_FAIL.match(line)
            if match and match.group(2) == block.label:
                block.failed = int(match.group(1))
                continue
            match = TEST_DONE.match(line)
            if match and match.group(2) == block.label:
                block.passed = int(match.group(1))
                block.seconds = float(match.group(3)) / 1000
                self.blocks.append(block)
                block = None
                continue
            block.body += line


def overall_summary(threads, tests):
    """The overall summary of a parallel run of `tests`, plain, durations
    masked; the failed tests' lines sorted, since their order is the order
    in which the workers finished them."""
    failed = [t for t in tests if t.failed_checks]
    text = "========== Running tests on %d threads\n" % threads
    text += "========== %d tests ran on %d threads. (%s ms total)\n" % (
        len(tests), threads, m.DURATION)
    text += "===== PASS %d tests\n" % (len(tests) - len(failed))
    if failed:
        text += "===== FAIL %d tests, listed below:\n" % len(failed)
        text += "".join(sorted("===== FAIL %s\n" % t.label for t in failed))
        text += "==========\n\n%d FAILED TESTS \n" % len(failed)
    return text


def sort_failed_lines(overall):
    """`overall` with its list of failed tests sorted."""
    lines = overall.splitlines(True)
    listed = [i for i, line in enumerate(lines) if line.startswith("===== FAIL TEST(")]
    if listed:
        lines[listed[0]:listed[-1] + 1] = sorted(lines[listed[0]:listed[-1] + 1])
    return "".join(lines)


def check_parallel(check, what, text, tests, threads=2):
    """Check an ordered parallel run of exactly `tests`: each ran once, with
    its own body and counts, and every summary counts only them."""
    report = ParallelReport(text, threads)
    ran = sorted(b.label for b in report.blocks)
    check.equal(what + ": tests that ran", "\n".join(sorted(t.label for t in tests)),
                "\n".join(ran))
    by_label = {t.label: t for t in tests}
    for block in report.blocks:
        test = by_label.get(block.label)
        if test is None:
            continue
        check.equal("%s: body of %s" % (what, block.label), body_text(test), block.body)
        check.true("%s: %s counts %d passed / %d failed checks, expected %d / %d" % (
            what, block.label, block.passed, block.failed, test.passed_checks,
            test.failed_checks),
            (block.passed, block.failed) == (test.passed_checks, test.failed_checks))
    check.true("%s: the threads ran %r tests, expected %d in all" % (
        what, report.thread_ran, len(tests)),
        sorted(report.thread_ran) == list(range(threads)) and
        sum(report.thread_ran.values()) == len(tests))
    passing = sum(1 for t in tests if not t.failed_checks)
    check.true("%s: the threads passed %r tests, expected %d in all" % (
        what, report.thread_passed, passing), sum(report.thread_passed.values()) == passing)
    check.equal(what + ": overall summary", overall_summary(threads, tests),
                sort_failed_lines(report.overall))
    percentages = [p for p, _, _ in report.bar]
    check.true("%s: bar percentages %r, expected rising to at most 100" % (what, percentages),
               percentages == sorted(percentages) and all(p <= 100 for p in percentages) and
               (bool(percentages) == bool(tests)))
    return report


def printed_text(test):
    """What a test printed through PRINT_REPORT: a JUnit case's system-out."""
    return "".join(event[1] for event in test.events if event[0] == "text")

