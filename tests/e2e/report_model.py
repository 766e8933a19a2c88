"""What a sequential run prints, built line by line from the report formats.

The end-to-end checks describe each test as a list of events (free text,
passing checks, failures, skips, exceptions) and let this module lay out the
report that the framework must print for them. Durations are the only part
that cannot be known in advance: they are written as DURATION here, and
`normalise` puts the same mark in place of the durations of a real report.
"""

import difflib
import re
import subprocess
import sys

GREEN = "\033[0;32m"
RED = "\033[0;31m"
RESET = "\033[0m"
DURATION = "<duration>"

UNIT_SUFFIX = {"ms": "ms", "s": "s", "ns": "ns"}

USAGE_ENTRIES = [
    "OPTIONS",
    "\t -h, --help \n\t\tprint help, options variables\n",
    "\t -p <NB>, --parallel <NB>, -p=<NB>, --parallel=<NB>\n"
    "\t\tby default the program ran in sequantial all test, \n"
    "\t\tif this option is set, the program run tests on NB threads.\n"
    "\t\tEach thread pull up one test out the list of all test not yet executed,\n"
    "\t\tand execute it, until the list is empty \n",
    "\t -t <unit>, --time <unit>, -t=<unit>, --time=<unit>  \n"
    "\t\tby default unit is millisecons ms, the other of unit are choices are "
    "second (or s), and nanosecond (or ns)\n"
    "\t\tex: -t ns or -t=nanosecond or --time=n to set nanosecond unit\n",
    "\t -u , --unicolour\n"
    "\t\tby default, the result is colored, if you choice this option, "
    "it prints with default color\n",
    "\t -o, --ordered\n"
    "\t\tthis option is usefull if you choose to use parallel tests,\n"
    "\t\tby default, each thread share the screen to print results,\n"
    "\t\tthis option create file to record log of each thread on file,\n"
    "\t\tand print on screen all results at the end of all tests\n",
    "\t -r , --remove\n"
    "\t\tif the option ordered is choosen if parallel tests,\n"
    "\t\tthis option remove the file logs of each thread after all tests.\n",
    "\t -s <file>, --savelog <file>, -s=file, --savelog=file\n"
    "\t\tthis option save the global ordered result in 'file',\n"
    "\t\tthis option active the option -o or --ordered. \n",
    "\t -w <WID>, --width <WID>, -w=WID, --savelog=WID\n"
    "\t\tthis option change the width of the progress bar to WID,\n"
    "\t\tex: -w100, or --width=100 or -wi 100\n",
]

# The entries of the newer options follow the nine above.
USAGE_ENTRIES += [
    "\t -l, --list\n"
    "\t\tprint the number and the name of each test, one a line, and run nothing\n",
    "\t -f <PATTERNS>, --filter <PATTERNS>, -f=<PATTERNS>, --filter=<PATTERNS>\n"
    "\t\trun only the tests whose name matches one of the globs (* and ?) separated by ':',\n"
    "\t\tand none of those after a '-'; a plain number selects the test of that number,\n"
    "\t\tex: -f 'io*:net*-net_slow*' or --filter=-slow*\n",
    "\t -e, --exit-status\n"
    "\t\texit with status 1 when a test failed or the filter selected no test,\n"
    "\t\t2 on an invalid option value, 0 otherwise (without it the status is always 0)\n",
    "\t -j <file>, --junit <file>, -j=<file>, --junit=<file>\n"
    "\t\talso write a JUnit XML report of the run to 'file'\n",
    "\t --timeout <S>, --timeout=<S>\n"
    "\t\ta test that runs longer than S seconds (decimals allowed) fails as TIMEOUT;\n"
    "\t\twithout --isolate the run then ends with its report and a non-zero status\n",
    "\t --isolate\n"
    "\t\trun each test in a child process of its own: a crash, an exit or a timeout\n"
    "\t\tends that test only, and the run goes on\n",
    "\t --run-disabled\n"
    "\t\talso run the tests whose name begins with DISABLED_\n",
]

# Run control: order, rounds, stop, quiet, shards, TAP, colour.
USAGE_ENTRIES += [
    "\t --shuffle\n"
    "\t\trun the selected tests in a random order, printed as '===== SEED <n>' after the header\n",
    "\t --seed <N>, --seed=<N>\n"
    "\t\trun the selected tests in the order of seed N (implies --shuffle)\n",
    "\t --repeat <N>, --repeat=<N>\n"
    "\t\trun the selection N times; -1 repeats until a round fails\n",
    "\t --until-fail\n"
    "\t\trepeat the selection until a round fails (as --repeat=-1)\n",
    "\t --fail-fast\n"
    "\t\tstart no test after the first failed test\n",
    "\t -q, --quiet\n"
    "\t\tprint only the lines of failed tests, skips and the summary\n",
    "\t --shard <I/N>, --shard=<I/N>\n"
    "\t\trun only the I-th of N shards of the selected tests (0 <= I < N)\n",
    "\t --tap\n"
    "\t\twrite the report as TAP version 13 on standard output\n",
    "\t --color <WHEN>, --color=<WHEN>\n"
    "\t\tcolour the report always, never or auto (when standard output is a terminal)\n",
]


def usage_text(program, invalid=False):
    text = "usage: %s [OPTIONS] [<ARGS>] \n\n  or : %s [OPTIONS]=[<ARGS>]\n\n" % (
        program, program)
    text += "".join(entry + "\n" for entry in USAGE_ENTRIES)
    if invalid:
        text += "invalid argument\n"
    return text


def label(name, number):
    return "TEST(%s): test N\u00b0 %d|" % (name, number)


def body_name(name, number):
    return "TEST_%s____%d" % (name, number)


# Events of a test body. Each is a tuple whose first item names it.
def text(s):
    return ("text", s)


def passed():
    return ("pass",)


def truth_failure(line, condition, actual, expected):
    return ("truth", line, condition, actual, expected)


def comparison_failure(line, first, op, second, first_value, second_value):
    return ("compare", line, first, op, second, first_value, second_value)


def failure(line, expected, lines):
    """The layout of the value forms' failures: "Expected: <expected> :" and
    the lines, each but the last closed by " \\n", the last by a blank line."""
    return ("failure", line, expected, list(lines))


def skip(line, message):
    return ("skip", line, message)


def exception(what):
    return ("exception", what)


# A check function called directly: it counts, and prints nothing.
def silent_pass():
    return ("silent pass",)


def silent_failure():
    return ("silent failure",)


class Test:
    def __init__(self, name, number, events, source):
        self.name = name
        self.number = number
        self.label = label(name, number)
        self.func = body_name(name, number)
        self.events = events
        self.source = source

    @property
    def passed_checks(self):
        return sum(1 for e in self.events if e[0] in ("pass", "silent pass"))

    @property
    def failed_checks(self):
        return sum(1 for e in self.events
                   if e[0] in ("truth", "compare", "failure", "exception", "silent failure"))


class Process:
    """The report of one process: the counters and the failed list live as
    long as the process, across several runner calls."""

    def __init__(self, colour=True, unit="ms"):
        self.colour = colour
        self.unit = UNIT_SUFFIX[unit]
        self.out = []
        self.pass_global = 0
        self.fail_global = 0
        self.failed = []

    def line(self, plain, coloured=None):
        self.out.append(coloured if self.colour and coloured is not None else plain)

    def duration(self):
        return "%s %s" % (DURATION, self.unit)

    # ---- runner lines ----
    def header(self, count):
        self.line("========== Running %d tests.\n" % count,
                  GREEN + "==========" + RESET + " Running %d tests.\n" % count)

    def run_test(self, test):
        self.line("====== RUN %s\n" % test.label,
                  GREEN + "====== RUN" + RESET + " %s\n" % test.label)
        for event in test.events:
            self.event(test, event)
        fails = test.failed_checks
        done = " %d tests passed from %s (%s)\n\n" % (
            test.passed_checks, test.label, self.duration())
        if fails:
            self.fail_global += 1
            self.failed.append(test.label)
            self.line("===== FAIL %d tests failed from %s\n" % (fails, test.label),
                      RED + "===== FAIL" + RESET +
                      " %d tests failed from %s\n" % (fails, test.label))
            self.line("===== DONE" + done, RED + "===== DONE" + RESET + done)
        else:
            self.pass_global += 1
            self.line("===== DONE" + done, GREEN + "===== DONE" + RESET + done)

    def summary(self, count):
        self.line("========== %d tests ran. (%s total)\n" % (count, self.duration()),
                  GREEN + "==========" + RESET +
                  " %d tests ran. (%s total)\n" % (count, self.duration()))
        self.line("===== PASS %d tests\n" % self.pass_global,
                  GREEN + "===== PASS" + RESET + " %d tests\n" % self.pass_global)
        if not self.failed:
            return
        self.line("===== FAIL %d tests, listed below:\n" % self.fail_global,
                  RED + "===== FAIL" + RESET +
                  " %d tests, listed below:\n" % self.fail_global)
        for failed_label in self.failed:
            self.line("===== FAIL %s\n" % failed_label,
                      RED + "===== FAIL" + RESET + " %s\n" % failed_label)
        self.line("==========\n", RESET + "==========" + RESET + "\n")
        self.line("\n%d FAILED TESTS \n" % self.fail_global,
                  RESET + "\n%d FAILED TESTS \n" % self.fail_global)

    def runner(self, count, tests, with_header=True):
        """One runner call: header and summary with `count`, and `tests` in
        the order they run."""
        if with_header:
            self.header(count)
        for test in tests:
            self.run_test(test)
        if with_header:
            self.summary(count)

    # ---- lines of the assertion forms ----
    def event(self, test, event):
        kind = event[0]
        if kind in ("truth", "compare", "failure", "skip"):
            where = "%s:%d:%s()" % (test.source, event[1], test.func)
        if kind == "text":
            self.out.append(event[1])
        elif kind == "pass":
            self.line("---------- 1 test passed from %s \n\n" % test.func,
                      GREEN + "----------" + RESET +
                      " 1 test passed from %s \n\n" % test.func)
        elif kind == "truth":
            _, _, condition, actual, expected = event
            self.out.append("%s: Failure\nValue of: %s\nActual: %s\nExpected: %s\n\n" % (
                where, condition, actual, expected))
            self.failed_line(test)
        elif kind == "compare":
            _, _, first, op, second, first_value, second_value = event
            self.out.append(
                "%s: Failure\nExpected: (%s) %s (%s) :\n Value of %s: %s \n Value of %s: %s\n\n"
                % (where, first, op, second, first, first_value, second, second_value))
            self.failed_line(test)
        elif kind == "failure":
            _, _, expected, lines = event
            self.out.append("%s: Failure\nExpected: %s :\n%s\n\n" % (
                where, expected, " \n".join(" " + l for l in lines)))
            self.failed_line(test)
        elif kind == "skip":
            message = event[2]
            self.line("===== SKIP%s\n" % message, GREEN + "===== SKIP%s\n" % message + RESET)
            self.out.append("%s:  Skiped\n\n" % where)
        elif kind == "exception":
            line = "===== EXCEPTION %s %s\n" % (test.label, event[1])
            self.line(line, RED + line + RESET)
        elif kind not in ("silent pass", "silent failure"):
            raise ValueError(kind)

    def failed_line(self, test):
        self.line("---------- 1 test failed from %s \n" % test.func,
                  RED + "----------" + RESET + " 1 test failed from %s \n" % test.func)

    def text(self):
        return "".join(self.out)


def numbered_names(tests):
    """The naming rule of every output that tools read: of the program's
    (name, number) pairs, the numbers of the tests whose names take their
    number (a name that several tests share, an empty one, and one that
    reads like such a numbered form)."""
    times = {}
    for name, _ in tests:
        times[name] = times.get(name, 0) + 1
    numbered = {number for name, number in tests if name == "" or times[name] > 1}
    forms = {"%s.%d" % (name, number) for name, number in tests if number in numbered}
    return numbered | {number for name, number in tests if name in forms}


def junit_case_name(program, name, number, numbered, row=None):
    """(classname, name) of a test named `name` ("db.insert", "square[2]")
    in `program`; `row` is a table's row."""
    fixture, _, rest = name.partition(".")
    # A fixture is an identifier: a typed test's "sizes<std.string>" has none.
    if not re.match(r"^[A-Za-z_][A-Za-z0-9_]*$", fixture) or not _:
        fixture, rest = "", name
    suite = program
    if fixture:
        suite += "." + fixture
    elif row is not None:
        suite += "." + rest[:-len("[%d]" % row)]
    return suite, rest + (".%d" % number if number in numbered else "")


def failure_summary(message):
    """A failure message in one line, as the JUnit file's message gives it."""
    lines = message.split("\n")
    parts = []
    for k, line in enumerate(lines):
        line = line.lstrip(" \t").rstrip(" \t\r")
        if (k == 0 and line.endswith("Failure")) or not line:
            continue
        if line.endswith(":"):
            line = line[:-1].rstrip(" ")
        parts.append(line)
    return "; ".join(parts) if parts else lines[0]


DURATION_PATTERNS = {
    "ms": re.compile(r"\((\d+\.\d{6}) ms( total)?\)"),
    "s": re.compile(r"\((\d+\.\d{6}) s( total)?\)"),
    "ns": re.compile(r"\((\d+) ns( total)?\)"),
}


def normalise(report, unit):
    """Replace every duration printed in `unit` by the DURATION mark."""
    return DURATION_PATTERNS[unit].sub(
        lambda m: "(%s %s%s)" % (DURATION, unit, m.group(2) or ""), report)


DONE_PATTERN = re.compile(
    r"===== DONE(?:\033\[0m)? \d+ tests passed from (.*) \((\d+(?:\.\d+)?) (ms|s|ns)\)\n")


def durations_in_seconds(report):
    """label -> list of the test's durations, in seconds, read from the DONE lines."""
    scale = {"s": 1.0, "ms": 1e-3, "ns": 1e-9}
    found = {}
    for m in DONE_PATTERN.finditer(report):
        found.setdefault(m.group(1), []).append(float(m.group(2)) * scale[m.group(3)])
    return found


def run(argv, cwd=None, timeout=120):
    return subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=timeout)


class Checker:
    """Collects failures, so that one run reports every mismatch it finds."""

    def __init__(self):
        self.failures = []

    def equal(self, what, expected, actual):
        if expected == actual:
            return True
        diff = difflib.unified_diff(
            [repr(l) + "\n" for l in expected.splitlines(True)],
            [repr(l) + "\n" for l in actual.splitlines(True)],
            "expected", "actual", n=2)
        self.failures.append("%s differs:\n%s" % (what, "".join(diff)))
        return False

    def true(self, what, condition):
        if not condition:
            self.failures.append(what)
        return condition

    def finish(self):
        for failure in self.failures:
            print("FAIL:", failure, file=sys.stderr)
        if self.failures:
            sys.exit(1)
        print("all checks passed")
