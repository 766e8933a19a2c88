"""Compare check_program's masked reports with the ones checked in here.

Usage: check_golden.py [--update] sequential PROGRAM
       check_golden.py [--update] parallel PROGRAM
       check_golden.py model

sequential runs `PROGRAM -u`, parallel runs `PROGRAM -p 2 -o -u`, each in an
empty working directory; the masked standard output must equal
check_program_u.txt or check_program_p2_o_u.txt byte for byte, and so must
the text that the Python models (report_model, parallel_report) lay out for
that very run. model checks the models against both files without running
anything. --update writes the file from the run's masked output instead of
comparing with it, then still checks the models against what it wrote.

Masks (see normalise_sequential and normalise_merge):
- every duration "(<digits> ms)" and "(<digits> ms total)" reads
  "(<duration> ms)" and "(<duration> ms total)";
- every worker header's thread id reads "<thread id>";
- the progress bar before the merged logs, one drawing per change each led
  by a carriage return, is cut down to its last drawing (the full bar at
  the last test), led by "<bar>" instead of a carriage return;
- which worker ran which test, and in what order the tests ended, vary from
  run to run. So the test blocks (RUN line to the blank line after DONE) of
  all workers are gathered in the first worker's section in test-number
  order, their slot written "thread[<slot>]" and their running count of
  failures on the worker "<n>"; the other sections keep their header and
  summary; each summary's counts read "<n>" and its list of failed tests is
  one line "<failed tests>"; the overall list of failed tests is put in
  test-number order. A slot, count or list is masked only when it is the
  one that its section's own blocks imply, so a wrong one still shows.
"""

import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "parallel"))
sys.path.insert(0, os.path.join(HERE, ".."))

import check_suite  # noqa: E402
import parallel_report as p  # noqa: E402
import report_model as m  # noqa: E402

SEQUENTIAL = ("check_program_u.txt", ["-u"])
PARALLEL = ("check_program_p2_o_u.txt", ["-p", "2", "-o", "-u"])
WORKERS = 2
DEGREE = "\u00b0"


def normalise_sequential(stdout):
    return m.normalise(stdout, "ms")


BAR = re.compile(r"(?:\r[^\r\n]*)*\r([^\r\n]*)\n")
BLOCK_START = re.compile(r"^====== RUN (TEST\(\w*\): test N" + DEGREE + r" (\d+)\|) on thread\[\d+\]\n",
                         re.M)
WORKER_SUMMARY = re.compile(r"^========== \d+ tests ran on thread\[\d+\]\. ", re.M)
FAILED_ENTRY = re.compile(r"^===== FAIL TEST\(\w*\): test N" + DEGREE + r" (\d+)\|\n", re.M)
FAILED_BLOCK = re.compile(r"^===== FAIL \d+ tests failed from ", re.M)


def _mask_section(slot, blocks, summary):
    """Masks the worker-dependent parts of one worker's blocks (label, text)
    and summary. Only the values that the section's own blocks imply are
    masked (its slot; failures counted 1, 2, ... in order; the tests it ran,
    passed and failed): a wrong one stays in the text and fails the
    comparison."""
    own = "thread[%d]" % slot
    masked = []
    failed = []
    for label, block in blocks:
        if FAILED_BLOCK.search(block):
            failed.append(label)
            block = block.replace(", %d tests failed on %s" % (len(failed), own),
                                  ", <n> tests failed on %s" % own)
        masked.append(block.replace(own, "thread[<slot>]"))
    ran = len(blocks)
    summary = summary.replace("========== %d tests ran on %s." % (ran, own),
                              "========== <n> tests ran on %s." % own, 1)
    summary = summary.replace("===== PASS %d tests passed on %s\n" % (ran - len(failed), own),
                              "===== PASS <n> tests passed on %s\n" % own, 1)
    if failed:
        listed = "===== FAIL %d tests failed on %s, listed below:\n" % (len(failed), own) + "".join(
            "===== FAIL %s, on %s\n" % (label, own) for label in failed)
        summary = summary.replace(listed, "===== FAIL <n> tests failed on %s, listed below:\n"
                                  "<failed tests>\n" % own, 1)
    return masked, summary


WORKER_HEADER = re.compile(r"^========== Running tests on thread\[(\d+)\] ========== "
                           r"==threadID== (?:\d+|<thread id>) \n", re.M)
MAIN_HEADER = re.compile(r"^========== Running tests on \d+ threads\n", re.M)


def normalise_merge(stdout):
    """The masked form of an ordered run's standard output (see the module
    text). Parts that do not have the expected shape are kept as they are,
    so that the comparison shows them."""
    text = m.normalise(stdout, "ms")
    out = []
    bar = BAR.match(text)
    if bar is not None:
        out.append("<bar>" + bar.group(1) + "\n")
        text = text[bar.end():]
    main = MAIN_HEADER.search(text)
    if main is None:
        return p.normalise("".join(out) + text, "ms")
    headers = [h.start() for h in WORKER_HEADER.finditer(text, 0, main.start())]
    out.append(text[:headers[0] if headers else main.start()])
    blocks = []
    for start, end in zip(headers, headers[1:] + [main.start()]):
        section = text[start:end]
        slot = int(WORKER_HEADER.match(section).group(1))
        starts = [b.start() for b in BLOCK_START.finditer(section)]
        summary = WORKER_SUMMARY.search(section)
        if not starts or summary is None:
            out.append(section)
            continue
        found = []
        for begin, finish in zip(starts, starts[1:] + [summary.start()]):
            run = BLOCK_START.match(section, begin)
            found.append((int(run.group(2)), run.group(1), section[begin:finish]))
        masked, masked_summary = _mask_section(slot, [(label, block) for _, label, block in found],
                                               section[summary.start():])
        blocks += [(number, block) for (number, _, _), block in zip(found, masked)]
        out.append(section[:starts[0]])
        out.append(("BLOCKS", None))
        out.append(masked_summary)
    # Every worker's blocks stand where the first worker's stood.
    blocks.sort(key=lambda b: b[0])
    slots = [k for k, piece in enumerate(out) if isinstance(piece, tuple)]
    for k in slots:
        out[k] = "".join(b for _, b in blocks) if k == slots[0] else ""
    main_text = text[main.start():]
    failed = list(FAILED_ENTRY.finditer(main_text))
    if failed:
        first, last = failed[0].start(), failed[-1].end()
        if "".join(f.group(0) for f in failed) == main_text[first:last]:
            lines = sorted((int(f.group(1)), f.group(0)) for f in failed)
            main_text = main_text[:first] + "".join(l for _, l in lines) + main_text[last:]
    out.append(main_text)
    return p.normalise("".join(out), "ms")


# ---- what the models lay out ----

def sequential_model():
    return check_suite.expected_report(colour=False, unit="ms")


def merge_model(assignment, failed_order):
    """The unmasked text that parallel_report lays out for a run of the
    suite on WORKERS workers: assignment[slot] lists the numbers that the
    slot ran, failed_order the failed tests in the order the run ended them."""
    tests = dict((n, m.Test(name, n, events, check_suite.SOURCE))
                 for n, name, _, _, events in check_suite.SUITE)
    count = len(tests)
    out = ["\r" + p.expected_bar_pass(count - 1, count, 80) + "\n"]
    for slot in range(WORKERS):
        log = p.Log(colour=False, unit="ms")
        log.worker(slot, [tests[n] for n in assignment[slot]])
        out.append(log.text())
    failed = [tests[n].label for n in failed_order]
    log = p.Log(colour=False, unit="ms")
    log.main_header(WORKERS)
    log.main_summary(count, WORKERS, count - len(failed), failed)
    out.append(log.text())
    return "".join(out)


def failing_numbers():
    return [n for n, _, _, fails, _ in check_suite.SUITE if fails]


def canonical_assignment():
    """Even numbers on slot 0 and odd ones on slot 1: both slots fail tests,
    as in every real run (tests 7 and 8 fail, and each keeps its worker
    busy for seconds, so the other worker takes the other)."""
    numbers = [entry[0] for entry in check_suite.SUITE]
    return [[n for n in numbers if n % 2 == 0], [n for n in numbers if n % 2 == 1]]


def assignment_of(stdout):
    """(numbers by slot, failed numbers in the order of the overall list)
    read from a real ordered run, or None when its sections are not found."""
    bar = BAR.match(stdout)
    workers, main = p.split_sections(stdout[bar.end():] if bar else stdout)
    if main is None or [s.slot for s in workers] != list(range(WORKERS)):
        return None
    assignment = [[n for n, _ in p.runs_in(s.text)] for s in workers]
    failed = [int(f.group(1)) for f in FAILED_ENTRY.finditer(main.text)]
    return assignment, failed


# ---- checks ----

def read(name):
    with open(os.path.join(HERE, name), "rb") as f:
        return f.read().decode("utf-8")


def write(name, text):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(text.encode("utf-8", "surrogateescape"))


def run_program(program, options):
    with tempfile.TemporaryDirectory() as work:
        result = m.run([program] + options, cwd=work, timeout=170)
    return (result.returncode, result.stdout.decode("utf-8", "surrogateescape"),
            result.stderr.decode("utf-8", "replace"))


def check_sequential_model(check):
    check.equal("the sequential model against %s" % SEQUENTIAL[0], read(SEQUENTIAL[0]),
                sequential_model())


# Another split that a run can make: worker 0 takes the quick tests up to
# test 7 and every other wait after it, the failures ending out of order.
UNEVEN_ASSIGNMENT = ([[0, 1, 2, 3, 4, 5, 6, 7, 15, 17, 19],
                      [8, 9, 10, 11, 12, 13, 14, 16, 18, 20]],
                     [0, 2, 3, 4, 6, 8, 13, 7])


def check_merge_model(check, run_assignment=None):
    expected_p = read(PARALLEL[0])
    check.equal("the merge model (even tests on thread 0, odd on thread 1) against %s"
                % PARALLEL[0], expected_p,
                normalise_merge(merge_model(canonical_assignment(), failing_numbers())))
    check.equal("the merge model (threads ran %r) against %s"
                % (UNEVEN_ASSIGNMENT[0], PARALLEL[0]), expected_p,
                normalise_merge(merge_model(*UNEVEN_ASSIGNMENT)))
    if run_assignment is not None:
        assignment, failed = run_assignment
        check.equal("the merge model of this run (threads ran %r) against %s"
                    % (assignment, PARALLEL[0]), expected_p,
                    normalise_merge(merge_model(assignment, failed)))


def main():
    args = sys.argv[1:]
    update = "--update" in args
    args = [a for a in args if a != "--update"]
    check = m.Checker()
    if args == ["model"] and not update:
        check_sequential_model(check)
        check_merge_model(check)
        check.finish()
        return
    if len(args) != 2 or args[0] not in ("sequential", "parallel"):
        sys.exit(__doc__)
    mode, program = args[0], os.path.abspath(args[1])
    name, options = SEQUENTIAL if mode == "sequential" else PARALLEL
    what = "check_program " + " ".join(options)
    status, stdout, stderr = run_program(program, options)
    check.true("%s: exit status %d, expected 0" % (what, status), status == 0)
    check.equal("%s: standard error" % what, "", stderr)
    masked = normalise_sequential(stdout) if mode == "sequential" else normalise_merge(stdout)
    if update:
        write(name, masked)
        print("wrote", os.path.join(HERE, name))
    else:
        check.equal("%s: masked report against %s" % (what, name), read(name), masked)
    if mode == "sequential":
        check_sequential_model(check)
    else:
        found = assignment_of(stdout)
        if check.true("%s: the worker sections are not found" % what, found is not None):
            check_merge_model(check, found)
    check.finish()


if __name__ == "__main__":
    main()
