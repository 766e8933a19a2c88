"""What a parallel run prints, and how its output is taken apart.

A worker's section is laid out from the tests it ran (read back from its
RUN lines) and the events of each test body, which are the same as in a
sequential run; the main section holds the run header and the overall
summary. Durations and thread ids are the parts that cannot be known in
advance: `normalise` masks them in a real report.
"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import report_model as m  # noqa: E402

GREEN, RED, RESET = m.GREEN, m.RED, m.RESET
THREAD_ID = "<thread id>"
DEGREE = "\u00b0"


def read_slowly(fd):
    """Reads the pipe `fd` to its end, pausing after each read, so that a
    program that writes faster finds it full; closes it."""
    pieces = []
    while True:
        piece = os.read(fd, 64 * 1024)
        if not piece:
            break
        pieces.append(piece)
        time.sleep(0.002)
    os.close(fd)
    return b"".join(pieces)


class Log(m.Process):
    """The chunks (one per write) that one slot prints."""

    def __init__(self, colour, unit):
        super().__init__(colour=colour, unit=unit)

    def banner(self, rest, start="=========="):
        self.line(start + rest, GREEN + start + RESET + rest)

    def failure(self, rest, start="===== FAIL"):
        self.line(start + rest, RED + start + RESET + rest)

    def total_tail(self):
        return " " if self.unit == "s" else ""

    def worker(self, slot, tests):
        """Worker `slot` running `tests` in this order; returns the labels of
        the tests that failed on it."""
        failed = []
        self.banner(" Running tests on thread[%d] ========== ==threadID== %s \n"
                    % (slot, THREAD_ID))
        for test in tests:
            self.banner(" %s on thread[%d]\n" % (test.label, slot), "====== RUN")
            for event in test.events:
                self.event(test, event)
            done = " %d tests passed from %s (%s), on thread[%d]\n\n" % (
                test.passed_checks, test.label, self.duration(), slot)
            if test.failed_checks:
                failed.append(test.label)
                self.failure(" %d tests failed from %s on thread[%d], %d tests failed on thread[%d]\n"
                             % (test.failed_checks, test.label, slot, len(failed), slot))
                self.failure(done, "===== DONE")
            else:
                self.banner(done, "===== DONE")
        self.banner(" %d tests ran on thread[%d]. (%s total)%s\n"
                    % (len(tests), slot, self.duration(), self.total_tail()))
        self.banner(" %d tests passed on thread[%d]\n" % (len(tests) - len(failed), slot),
                    "===== PASS")
        if failed:
            self.failure(" %d tests failed on thread[%d], listed below:\n" % (len(failed), slot))
            for label in failed:
                self.failure(" %s, on thread[%d]\n" % (label, slot))
            self.closing_rule()
        return failed

    def closing_rule(self):
        self.line("==========\n", RESET + "==========" + RESET + "\n")

    def main_header(self, workers):
        self.banner(" Running tests on %d threads\n" % workers)

    def main_summary(self, count, workers, passed, failed):
        self.banner(" %d tests ran on %d threads. (%s total)%s\n"
                    % (count, workers, self.duration(), self.total_tail()))
        self.banner(" %d tests\n" % passed, "===== PASS")
        if not failed:
            return
        self.failure(" %d tests, listed below:\n" % len(failed))
        for label in failed:
            self.failure(" %s\n" % label)
        self.closing_rule()
        self.line("\n%d FAILED TESTS \n" % len(failed), RESET + "\n%d FAILED TESTS \n" % len(failed))


def unit_of(options):
    """The time unit that the options select: the first letter of -t's value."""
    unit = "ms"
    for i, option in enumerate(options):
        value = None
        if option.startswith("-t=") or option.startswith("--time="):
            value = option.split("=", 1)[1]
        elif option in ("-t", "--time") and i + 1 < len(options):
            value = options[i + 1]
        if value:
            unit = "s" if value[0] == "s" else "ns" if value[0] == "n" else "ms"
    return unit


THREAD_ID_PATTERN = re.compile(r"==threadID== \d+ \n")


def normalise(text, unit):
    """Masks the durations printed in `unit` and the worker headers' thread ids."""
    return THREAD_ID_PATTERN.sub("==threadID== %s \n" % THREAD_ID, m.normalise(text, unit))


def _coloured(start):
    """A pattern for `start` with or without its colour escapes around it."""
    return r"(?:\033\[0;3[12]m)?" + re.escape(start) + r"(?:\033\[0m)?"


WORKER_HEADER = re.compile(r"(?:^|(?<=\n))" + _coloured("==========") +
                           r" Running tests on thread\[(\d+)\] ========== ==threadID== (\d+) \n")
MAIN_HEADER = re.compile(r"(?:^|(?<=\n))" + _coloured("==========") +
                         r" Running tests on (\d+) threads\n")
RUN_LINE = re.compile(_coloured("====== RUN") + r" TEST\((\w*)\): test N" + DEGREE +
                      r" (\d+)\| on thread\[(\d+)\]\n")


class Section:
    def __init__(self, slot, thread_id, text):
        self.slot = slot
        self.thread_id = thread_id
        self.text = text


def split_sections(merged):
    """Worker sections and the main section of a merged report, in the order
    they stand; None when no main header is found."""
    headers = [(h.start(), int(h.group(1)), int(h.group(2)))
               for h in WORKER_HEADER.finditer(merged)]
    main = MAIN_HEADER.search(merged)
    if main is None:
        return None, None
    bounds = [start for start, _, _ in headers] + [main.start()]
    workers = [Section(slot, thread_id, merged[start:end])
               for (start, slot, thread_id), end in zip(headers, bounds[1:])]
    return workers, Section(None, None, merged[main.start():])


def runs_in(text):
    """(test number, slot) of every RUN line, in order."""
    return [(int(r.group(2)), int(r.group(3))) for r in RUN_LINE.finditer(text)]


def expected_bar_pass(b, count, width):
    """One drawing of the bar showing test number b."""
    q = (b + 1) * width // count
    cells = "".join("#" if i <= q else " " for i in range(width))
    return "[%s|%d%%, test N%s %d/%d]" % (cells, (b + 1) * 100 // count, DEGREE, b, count - 1)


BAR_PASS = re.compile(r"\[[# ]*\|\d+%, test N" + DEGREE + r" (\d+)/\d+\]")


def check_bar(check, what, bar, count, width):
    """`bar` is what stands before the merged logs: passes each led by a
    carriage return, then one newline. Returns the numbers shown."""
    if not check.true("%s: the bar ends in one newline: %r" % (what, bar[-200:]),
                      bar.endswith("\n") and "\n" not in bar[:-1]):
        return []
    passes = bar[:-1].split("\r")
    check.true("%s: the bar starts with a carriage return: %r" % (what, bar[:50]),
               passes[0] == "")
    shown = []
    for drawn in passes[1:]:
        found = BAR_PASS.fullmatch(drawn)
        if not check.true("%s: not a bar drawing: %r" % (what, drawn), found is not None):
            return shown
        b = int(found.group(1))
        check.equal("%s: the bar showing test %d" % (what, b),
                    expected_bar_pass(b, count, width), drawn)
        shown.append(b)
    # A redraw only when the number changes, plus the last pass that found
    # the queue empty, which repeats the last number seen.
    check.true("%s: %d drawings for %d tests, numbers %r" % (what, len(shown), count, shown),
               1 <= len(shown) <= count + 1)
    body = shown[:-1] if len(shown) > 1 else shown
    check.true("%s: numbers shown do not increase strictly: %r" % (what, shown),
               all(a < b for a, b in zip(body, body[1:])))
    if len(shown) > 1:
        check.true("%s: the last pass does not repeat the last number: %r" % (what, shown),
                   shown[-1] == shown[-2])
    return shown


def interleaves(text, streams):
    """Whether `text` is the chunks of `streams` (lists of chunks, each
    printed in one write) interleaved, each stream in its own order.
    Returns (True, None) or (False, the furthest position matched)."""
    seen = set()
    todo = [(0, (0,) * len(streams))]
    furthest = 0
    while todo:
        pos, at = todo.pop()
        furthest = max(furthest, pos)
        if pos == len(text) and all(i == len(s) for i, s in zip(at, streams)):
            return True, None
        if at in seen:
            continue
        seen.add(at)
        for k, stream in enumerate(streams):
            if at[k] < len(stream) and text.startswith(stream[at[k]], pos):
                nxt = at[:k] + (at[k] + 1,) + at[k + 1:]
                todo.append((pos + len(stream[at[k]]), nxt))
    return False, furthest


def files_in(directory):
    return sorted(os.listdir(directory))


LOG_NAME = re.compile(r"log_thread_(\d+)_id_(\d+)")
MAIN_LOG_NAME = re.compile(r"log_principal_thread_(\d+)_id_(\d+)")


def check_log_names(check, what, names, workers, thread_ids):
    """The N+1 logs of a run: one per worker, named with its slot and the
    thread id of its header, and the main thread's. Returns name by slot."""
    by_slot = {}
    for name in names:
        worker, main = LOG_NAME.fullmatch(name), MAIN_LOG_NAME.fullmatch(name)
        if worker:
            slot = int(worker.group(1))
            check.true("%s: %s: the thread id differs from the header's %r"
                       % (what, name, thread_ids.get(slot)),
                       thread_ids.get(slot) == int(worker.group(2)))
            by_slot[slot] = name
        elif main:
            check.true("%s: %s names slot %s, expected %d" % (what, name, main.group(1), workers),
                       int(main.group(1)) == workers)
            by_slot[workers] = name
        else:
            check.true("%s: unexpected file %s" % (what, name), False)
    check.equal("%s: slots of the logs" % what,
                " ".join(str(i) for i in range(workers + 1)),
                " ".join(str(i) for i in sorted(by_slot)))
    return by_slot


class Run:
    """What `check_output` found in one run's standard output."""

    def __init__(self):
        self.bar = ""          # what stands before the sections
        self.merged = ""       # the sections, as printed
        self.workers = []      # Section of each worker, in printed order
        self.main = None       # Section of the main thread
        self.thread_ids = {}   # slot -> thread id of its header
        self.shown = []        # numbers that the bar showed


def _failed_entries(main_text):
    return re.findall(_coloured("===== FAIL") + r" (TEST\(\w*\): test N" + DEGREE + r" \d+\|)\n",
                      main_text)


def check_output(check, what, stdout, tests, workers, colour, unit, ordered, bar=None,
                 width=80, slots=None, outside=()):
    """Checks the whole standard output of a parallel run.

    tests: Test by number, all registered tests. workers: the -p value.
    bar: whether the progress bar is drawn (default: ordered and tests).
    slots: the slots whose workers ran (default: all). outside: lines that
    threads owning no slot print to standard output during the run."""
    run = Run()
    if bar is None:
        bar = ordered and len(tests) > 0
    slots = list(range(workers)) if slots is None else slots
    count = len(tests)
    if ordered:
        first = [h.start() for h in (WORKER_HEADER.search(stdout), MAIN_HEADER.search(stdout))
                 if h is not None]
        start = min(first) if first else len(stdout)
        run.bar, run.merged = stdout[:start], stdout[start:]
        for line in outside:
            check.true("%s: %r printed once before the logs" % (what, line),
                       run.bar.count(line) == 1)
            run.bar = run.bar.replace(line, "", 1)
        if bar:
            run.shown = check_bar(check, what, run.bar, count, width)
        else:
            check.equal("%s: standard output before the logs (no bar)" % what, "", run.bar)
        run.workers, run.main = split_sections(run.merged)
    else:
        run.merged = stdout
        run.workers, run.main = [], None
    if not check.true("%s: no main header in %r" % (what, stdout[-300:]),
                      MAIN_HEADER.search(stdout) is not None):
        return run

    numbers = []
    failed_by_slot = {}
    if ordered:
        check.equal("%s: slots of the sections, in order" % what, repr(slots),
                    repr([s.slot for s in run.workers]))
        for section in run.workers:
            run.thread_ids[section.slot] = section.thread_id
            runs = runs_in(section.text)
            check.true("%s: section %d holds RUN lines of other slots: %r" % (what, section.slot, runs),
                       all(slot == section.slot for _, slot in runs))
            ran = [tests[n] for n, _ in runs if n in tests]
            numbers += [n for n, _ in runs]
            log = Log(colour, unit)
            failed_by_slot[section.slot] = log.worker(section.slot, ran)
            check.equal("%s: section of worker %d" % (what, section.slot), log.text(),
                        normalise(section.text, unit))
        totals = [int(t) for s in run.workers
                  for t in re.findall(r" (\d+) tests ran on thread\[", s.text)]
        check.true("%s: the worker totals %r do not add up to %d" % (what, totals, count),
                   sum(totals) == count and len(totals) == len(run.workers))
        main_text = run.main.text
    else:
        main_text = _check_interleaved(check, what, stdout, tests, workers, colour, unit, slots,
                                       run, numbers, failed_by_slot)
        if main_text is None:
            return run

    check.equal("%s: tests run, each once" % what, repr(sorted(tests)), repr(sorted(numbers)))
    failed = [t.label for _, t in sorted(tests.items()) if t.failed_checks]
    listed = _failed_entries(main_text)
    check.equal("%s: failed tests of the overall summary" % what,
                "\n".join(sorted(failed)), "\n".join(sorted(listed)))
    order = listed if sorted(listed) == sorted(failed) else failed
    for slot, labels in failed_by_slot.items():
        check.true("%s: worker %d failed %r, listed overall in the order %r"
                   % (what, slot, labels, order),
                   [label for label in order if label in labels] == labels)
    log = Log(colour, unit)
    log.main_header(workers)
    log.main_summary(count, workers, count - len(failed), order)
    check.equal("%s: main section" % what, log.text(), normalise(main_text, unit))
    return run


def _check_interleaved(check, what, stdout, tests, workers, colour, unit, slots, run, numbers,
                       failed_by_slot):
    """A run that is not ordered: the run header first, the overall summary
    last, and between them the workers' lines, each worker's in its order.
    Returns the main thread's text."""
    header = MAIN_HEADER.match(stdout)
    summary = re.search(_coloured("==========") + r" \d+ tests ran on \d+ threads\. ", stdout)
    if not check.true("%s: the run header first and the overall summary last" % what,
                      header is not None and summary is not None):
        return None
    middle = stdout[header.end():summary.start()]
    for h in re.finditer(_coloured("==========") + r" Running tests on thread\[(\d+)\] "
                         r"========== ==threadID== (\d+) \n", middle):
        run.thread_ids[int(h.group(1))] = int(h.group(2))
    check.equal("%s: slots of the worker headers" % what, repr(slots),
                repr(sorted(run.thread_ids)))
    ran = {slot: [] for slot in slots}
    for n, slot in runs_in(middle):
        numbers.append(n)
        if slot in ran and n in tests:
            ran[slot].append(tests[n])
    streams = []
    for slot in slots:
        log = Log(colour, unit)
        failed_by_slot[slot] = log.worker(slot, ran[slot])
        streams.append(log.out)
    matched, furthest = interleaves(normalise(middle, unit), streams)
    if not matched:
        text = normalise(middle, unit)
        check.true("%s: the workers' lines do not interleave into the output; "
                   "no worker's next line fits at %r" % (what, text[furthest:furthest + 300]), False)
    return stdout[header.start():header.end()] + stdout[summary.start():]


def check_logs(check, what, files, run, workers, ordered):
    """The N+1 logs among `files` (name -> text) are there, each named for
    its slot, and hold that slot's section (nothing when not ordered)."""
    logs = {name: text for name, text in files.items() if name.startswith("log_")}
    by_slot = check_log_names(check, what, sorted(logs), workers, run.thread_ids)
    sections = {s.slot: s.text for s in run.workers}
    if run.main is not None:
        sections[workers] = run.main.text
    for slot, name in sorted(by_slot.items()):
        check.equal("%s: log %s" % (what, name), sections.get(slot, "") if ordered else "",
                    logs[name])
