"""--junit: the XML report read back by junitparser (Debian's package).

Usage:
  check_junit.py suite SOURCE_DIR PROGRAM RUN   check_program; RUN is one of
      sequential, parallel, unordered (filtered past the sleeping tests)
      or full (every test, -p 2 -o)
  check_junit.py names SOURCE_DIR PROGRAM       the option's forms, a filter
      that selects nothing, files that cannot be written
  check_junit.py files SOURCE_DIR PROGRAM OUTPUT_PROGRAM   system-out cut past
      1 MiB (OUTPUT_PROGRAM), in one process and under --isolate; --repeat's
      suites; a file that cannot be written in full leaves the previous one
      whole; a FIFO and /dev/stdout written in place
  check_junit.py text SOURCE_DIR PROGRAM        markup, control characters,
      bytes that are not UTF-8 and code points that are not XML characters
      in report lines; program names longer than a line buffer

Each test that ran is one testcase of classname <program> named after the
test (its number added only to a name that several tests share, or an
empty one), whose time is the duration its DONE line prints, with one
failure when a check failed (its message what the first failure says in
one line, its text every message), skipped when its body skipped without
failing, and what it printed through PRINT_REPORT as system-out. The
printed report is the one of the same run without --junit. Every file is
well-formed XML 1.0 (xmllint --noout) and valid under Jenkins'
junit-10.xsd, kept beside this script.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

from junitparser import Failure, JUnitXml, Skipped

from options_common import (m, names_tests, sequential_report, printed_text, failure_texts,
                            check_parallel, line_of)

SUITE_SOURCE = "src/is_good.cpp"
NO_SLEEP = ["-f", "*-sleep:7:8"]   # 7 and 8 sleep too
TEXT_SOURCE = "tests/fixtures/options/junit_text.cpp"
SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "junit-10.xsd")

# A duration is printed with 6 decimals of milliseconds and written with
# 6 decimals of seconds: they agree within the rounding of the latter.
ROUNDING = 1.5e-6

PARALLEL_DONE = re.compile(r"===== DONE (?:\033\[0m)?\d+ tests passed from (.*) "
                           r"\((\d+\.\d+) ms\), on thread\[\d+\]\n")
# What XML 1.0 cannot hold, even as a character reference.
NOT_XML = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]")
# What the writer may show as U+FFFD besides: DEL, which XML allows.
REPLACEABLE = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\x7f\ufffe\uffff]")


def durations(report):
    """label -> seconds, from the DONE lines of a sequential or parallel report."""
    found = {label: values[0] for label, values in m.durations_in_seconds(report).items()}
    for match in PARALLEL_DONE.finditer(report):
        found[match.group(1)] = float(match.group(2)) / 1000
    return found


def as_xml_text(text):
    """What an XML file can hold of `text` (a str holding raw bytes as
    surrogate escapes): bytes that are not UTF-8, control characters
    other than tab, line feed and carriage return, U+FFFE and U+FFFF
    become U+FFFD. A run of
    them is one U+FFFD, whichever way the writer counts them, so both
    sides of a comparison pass through here."""
    text = text.encode("utf-8", "surrogateescape").decode("utf-8", "replace")
    return re.sub("\ufffd+", "\ufffd", REPLACEABLE.sub("\ufffd", text))


def xmllint(check, what, path):
    """xmllint's verdict on the file: well-formed, then valid under the schema."""
    if not check.true(what + ": xmllint not found (Debian: libxml2-utils)",
                      shutil.which("xmllint") is not None):
        return
    for args in (["--noout"], ["--schema", SCHEMA, "--noout"]):
        result = subprocess.run(["xmllint"] + args + [path], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        check.true("%s: xmllint %s: status %d: %s" % (
            what, " ".join(args[:-1]) or "--noout", result.returncode,
            result.stderr.decode("utf-8", "replace")[:600]), result.returncode == 0)


def read_back(check, what, path):
    """The file's one suite, or None; the bytes must be UTF-8 without the
    characters that XML cannot hold, and xmllint must accept them."""
    if not check.true(what + ": no file " + path, os.path.exists(path)):
        return None
    with open(path, "rb") as f:
        raw = f.read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        check.true("%s: not UTF-8: %s" % (what, error), False)
        return None
    found = NOT_XML.search(text)
    check.true("%s: holds %r, which XML cannot hold" % (what, found and found.group()),
               not found)
    xmllint(check, what, path)
    try:
        suites = list(JUnitXml.fromfile(path))
    except SyntaxError as error:  # what ElementTree and lxml raise on bad XML
        check.true("%s: not XML: %s" % (what, error), False)
        return None
    if not check.true("%s: %d test suites, expected 1" % (what, len(suites)), len(suites) == 1):
        return None
    return suites[0]


def check_junit(check, what, path, program, tests, report, sequential, exceptions=(),
                every_test=None):
    """Check the JUnit file of a run of `tests` whose printed report is
    `report`. `exceptions` maps a test number to what its exception said;
    `every_test` is the program's tests (default: `tests`), whose names
    decide which take their number."""
    suite = read_back(check, what, path)
    if suite is None:
        return
    name = os.path.basename(program)
    failing = [t for t in tests if t.failed_checks]
    # The going-on SKIP is a note: its case passes or fails by its checks, as
    # the summary counts it (these suites have no SKIP_TEST).
    skipping = []
    check.equal(what + ": suite name", name, suite.name)
    check.equal(what + ": suite counts (tests, failures, errors, skipped)",
                repr((len(tests), len(failing), 0, len(skipping))),
                repr((suite.tests, suite.failures, suite.errors, suite.skipped)))
    cases = list(suite)
    by_name = {}
    for case in cases:
        check.true("%s: testcase %r appears twice" % (what, case.name), case.name not in by_name)
        by_name[case.name] = case
    numbered = m.numbered_names([(t.name, t.number) for t in (every_test or tests)])
    expected = [m.junit_case_name(name, t.name, t.number, numbered) for t in tests]
    expected_names = [case_name for _, case_name in expected]
    check.equal(what + ": testcase names", "\n".join(sorted(expected_names)),
                "\n".join(sorted(by_name)))
    printed = durations(report)
    for test, (classname, case_name) in zip(tests, expected):
        case = by_name.get(case_name)
        if case is None:
            continue
        where = "%s: %s" % (what, case_name)
        check.equal(where + ": classname", classname, case.classname)
        seconds = printed.get(test.label)
        check.true("%s: time %r, the report printed %r s" % (where, case.time, seconds),
                   seconds is not None and abs(case.time - seconds) <= ROUNDING)
        failures = [r for r in case.result if isinstance(r, Failure)]
        messages = failure_texts(test)
        if test.number in exceptions:
            messages.append("exception: " + exceptions[test.number])
        check.true("%s: %d failures, expected %d" % (where, len(failures), bool(messages)),
                   len(failures) == bool(messages))
        if messages and failures:
            check.equal(where + ": failure text", as_xml_text("".join(messages)),
                        as_xml_text(failures[0].text or ""))
            check.equal(where + ": failure message", as_xml_text(m.failure_summary(messages[0])),
                        as_xml_text(failures[0].message or ""))
        skipped = [r for r in case.result if isinstance(r, Skipped)]
        check.true("%s: skipped %d times, expected %d" % (where, len(skipped), test in skipping),
                   len(skipped) == (test in skipping))
        check.equal(where + ": system-out", as_xml_text(printed_text(test)),
                    as_xml_text(case.system_out or ""))
    case_times = [case.time for case in cases]
    if case_times:
        least = sum(case_times) if sequential else max(case_times)
        check.true("%s: suite time %r is less than its tests' %r" % (what, suite.time, least),
                   suite.time >= least - ROUNDING * len(case_times))


def run(argv, cwd, timeout=120, executable=None):
    """Runs argv; `executable`, when given, is the file run under the name argv[0]."""
    result = subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=timeout, executable=executable)
    return (result.returncode, result.stdout.decode("utf-8", "surrogateescape"),
            result.stderr.decode("utf-8", "surrogateescape"))


def suite_tests(selected=None):
    from check_suite import SUITE
    return [m.Test(name, number, events, SUITE_SOURCE)
            for number, name, _, _, events in SUITE
            if selected is None or number in selected]


def check_suite(check, program, kind):
    """check_program, filtered past its sleeping tests or whole."""
    no_sleep = [n for n in range(21) if n not in (7, 8) and n < 14]
    args, tests = {
        "sequential": (NO_SLEEP, suite_tests(no_sleep)),
        "parallel": (["-u", "-p", "2", "-o"] + NO_SLEEP, suite_tests(no_sleep)),
        "unordered": (["-u", "-p", "2"] + NO_SLEEP, suite_tests(no_sleep)),
        "full": (["-u", "-p", "2", "-o"], suite_tests()),
    }[kind]
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "report.xml")
        status, out, err = run([program] + args + ["-j", path], work, timeout=150)
        check.equal("standard error", "", err)
        check.true("exit status %d, expected 0" % status, status == 0)
        if kind == "sequential":  # coloured: the file holds the plain text all the same
            check.equal("report", sequential_report(tests, colour=True), m.normalise(out, "ms"))
        elif kind != "unordered":
            check_parallel(check, kind, out, tests)
        check_junit(check, kind, path, program, tests, out, kind == "sequential",
                    every_test=suite_tests())


def check_names(check, source_dir, program):
    tests = names_tests(source_dir)
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "out.xml")
        for form in (["-j", path], ["-j=" + path], ["--junit", path], ["--junit=" + path]):
            if os.path.exists(path):
                os.remove(path)
            status, out, err = run([program, "-u"] + form, work)
            check.equal("%r: standard error" % form, "", err)
            check.equal("%r: report" % form, sequential_report(tests), m.normalise(out, "ms"))
            check_junit(check, repr(form), path, program, tests, out, True)

        os.remove(path)
        # Words that only begin like the option write nothing.
        status, out, err = run([program, "-u", "--json", path, "-jfile", "--junitx=" + path], work)
        check.equal("--json: files written", "", "\n".join(os.listdir(work)))
        check.equal("--json: report", sequential_report(tests), m.normalise(out, "ms"))

        # A filter that selects nothing: a suite of no test.
        status, out, err = run([program, "-u", "-f", "nothing", "-j", path], work)
        check_junit(check, "nothing selected", path, program, [], out, True)

        status, out, err = run([program, "-u", "-p", "2", "-o", "-f", "parse*:5", "-j", path],
                               work)
        check_junit(check, "filtered, -p 2 -o", path, program,
                    [tests[n] for n in (5, 6, 7, 8)], out, False, every_test=tests)

    # A folder: a run of one test writes the file of the test's name (its
    # number only where the name takes it), any other run the program's.
    with tempfile.TemporaryDirectory() as work:
        base = os.path.basename(program)
        for selection, name in (("3", base + ".net_slow_a.xml"), ("9", base + ".io_read.9.xml"),
                                ("5", base + "..5.xml"),
                                ("io_*", base + "-filter-io___ce79e19a.xml")):
            folder = os.path.join(work, "f" + str(len(os.listdir(work))))
            status, out, err = run([program, "-u", "--filter=" + selection,
                                    "--junit=" + folder + "/"], work)
            check.equal("--junit=DIR/ --filter=%s: files" % selection, name,
                        " ".join(os.listdir(folder)) if os.path.isdir(folder) else "")

    # A file that cannot be written: one line on standard error naming it
    # and why; the run, its report and its status go on as without -j.
    with tempfile.TemporaryDirectory() as work:
        regular = os.path.join(work, "regular")
        with open(regular, "w") as f:
            f.write("a file, not a directory\n")
        unwritable = [(os.path.join(regular, "report.xml"), "Not a directory"),
                      (work, "Is a directory"),
                      (os.path.join(work, "missing", "report.xml"), "No such file or directory")]
        for path, why in unwritable:
            for args in (["-u", "-e"], ["-u", "-e", "-p", "2", "-o"]):
                status, out, err = run([program] + args + ["--junit=" + path], work)
                what = "%r --junit=%s" % (args, path)
                check.true("%s: standard error %r, expected one line naming the file and %r"
                           % (what, err, why),
                           err.count("\n") == 1 and "'%s'" % path in err and why in err)
                check.true("%s: exit status %d, expected 1" % (what, status), status == 1)
                if "-p" in args:
                    check_parallel(check, what, out, tests)
                else:
                    check.equal(what + ": report", sequential_report(tests),
                                m.normalise(out, "ms"))
        check.equal("files left", "regular", "\n".join(sorted(
            f for f in os.listdir(work) if not f.startswith("log_"))))


def text_tests(source_dir):
    def at(snippet):
        return line_of(source_dir, TEXT_SOURCE, snippet)

    s = TEXT_SOURCE
    return [
        m.Test("markup", 0, [
            m.text("a < b && c > d \"double\" 'single'\n"),
            m.comparison_failure(at("EXPECT_EQ_TYPE_STRING(tag"), "tag", "==", '"<b>"',
                                 '<a href="x">&amp;</a>', "<b>")], s),
        m.Test("control", 1, [m.text(
            "bell\a escape\033[0;31m one\x01 unit\x1f delete\x7f tab\t return\r end\n")], s),
        m.Test("not_utf8", 2, [m.text(
            b"kept N\xC2\xB0 \xE2\x82\xAC \xF0\x9D\x84\x9E; lone \xFF; cut \xC3; overlong "
            b"\xC0\xAF; surrogate \xED\xA0\x80; beyond \xF4\x90\x80\x80; end\n".decode(
                "utf-8", "surrogateescape"))], s),
        m.Test("in_failure", 3, [m.comparison_failure(
            at("EXPECT_EQ_TYPE_STRING(odd"), "odd", "==", '"ok"',
            b"\x01<\xFF>".decode("utf-8", "surrogateescape"), "ok")], s),
        m.Test("skipped", 4, [m.passed(), m.skip(at('SKIP(" <later>'), ' <later> & "soon"')], s),
        m.Test("skipped_after_failure", 5, [
            m.truth_failure(at("EXPECT_TRUE(0)"), "0", "false", "true"),
            m.skip(at('SKIP(" too late")'), " too late")], s),
        m.Test("throws", 6, [m.exception('<boom> & "bang"')], s),
        m.Test("silent", 7, [], s),
        m.Test("not_xml_characters", 8, [
            m.text("kept \ufffd \ufdd0 \U0010ffff; fffe \ufffe; ffff \uffff; "
                   "both \ufffe\uffff end\n"),
            m.comparison_failure(at("EXPECT_EQ_TYPE_STRING(nonchar"), "nonchar", "==",
                                 'expected', "<\uffff>", "\ufffe")], s),
    ]


def check_text(check, source_dir, program):
    tests = text_tests(source_dir)
    exceptions = {6: '<boom> & "bang"'}
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "text.xml")
        status, out, err = run([program, "-j", path, "-u"], work)
        check.equal("report", sequential_report(tests), m.normalise(out, "ms"))
        check_junit(check, "sequential", path, program, tests, out, True, exceptions)
        status, out, err = run([program, "-j", path, "-u", "-p", "2", "-o"], work)
        check_parallel(check, "-p 2 -o", out, tests)
        check_junit(check, "-p 2 -o", path, program, tests, out, False, exceptions)

        # Program names far longer than a line: through a symlink whose name
        # is as long as a file name may be (255 bytes) and whose path is
        # over 300, and as an argv[0] of 300 bytes that names no file.
        # Markup in them takes five times its length once escaped.
        long_name = ("&<\"'>" * 60)[:255]
        link = os.path.join(work, "d" * 40, long_name)
        os.mkdir(os.path.dirname(link))
        os.symlink(os.path.abspath(program), link)
        bare = ("tests&<>" + "n" * 300)[:300]
        for what, argv0, executable in (("255-byte file name", link, None),
                                        ("300-byte argv[0]", bare, program)):
            check.true(what + ": " + repr(len(argv0)), len(argv0.encode()) >= 300)
            status, out, err = run([argv0, "-j", path, "-u"], work, executable=executable)
            check.equal(what + ": report", sequential_report(tests), m.normalise(out, "ms"))
            check_junit(check, what, path, argv0, tests, out, True, exceptions)


def suites_of(check, what, path):
    """Every suite of a file that must validate."""
    xmllint(check, what, path)
    return list(JUnitXml.fromfile(path))


CUT = 1024 * 1024


def check_files(check, source_dir, program, output_program):
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "out.xml")
        # The line of 1000 bytes that `loud` prints 1100 times.
        line = "".join(chr(ord("a") + i % 26) for i in range(999)) + "\n"
        kept = (line * 1100)[:CUT]
        cut = kept + "\n[... %d more bytes left out: the report keeps them]\n" % (
            1100 * 1000 - CUT)
        for options in ([], ["--isolate"], ["-p", "2", "-o"]):
            what = "system-out %s" % " ".join(options)
            if os.path.exists(path):
                os.remove(path)
            status, out, err = run([output_program, "-u", "-j", path] + options, work)
            check.equal(what + ": the report keeps every line", "1100", str(out.count(line)))
            suites = suites_of(check, what, path)
            cases = {case.name: case for suite in suites for case in suite}
            loud = cases.get("loud")
            if check.true(what + ": a case loud", loud is not None):
                got = loud.system_out or ""
                check.true("%s: loud's system-out: %d bytes, ends %r; expected %d, ending %r"
                           % (what, len(got), got[-80:], len(cut), cut[-80:]), got == cut)
            if check.true(what + ": a case checks", "checks" in cases):
                check.equal(what + ": no pass line in system-out", "",
                            cases["checks"].system_out or "")
            failing = cases.get("quiet_failure")
            if check.true(what + ": a case quiet_failure", failing is not None):
                check.equal(what + ": its system-out", "before\n", failing.system_out or "")
                failures = [r for r in failing.result if isinstance(r, Failure)]
                check.equal(what + ": one failure", "1", str(len(failures)))
                if failures:
                    check.equal(what + ": the first failure in one line",
                                "Expected: (1 + 1) == (3); Value of 1 + 1: 2; Value of 3: 3",
                                failures[0].message)
                    text = failures[0].text or ""
                    check.true(what + ": both messages, each at its place: %r" % text,
                               re.match(r"tests/fixtures/options/junit_output\.cpp:\d+:.*"
                                        r"\ntests/fixtures/options/junit_output\.cpp:\d+:",
                                        text, re.S) is not None)

        # --repeat: one suite per round, each case once in it.
        for rounds in (1, 3):
            status, out, err = run([program, "-u", "--repeat=%d" % rounds, "-j", path], work)
            suites = suites_of(check, "--repeat=%d" % rounds, path)
            base = os.path.basename(program)
            expected = [base] if rounds == 1 else [
                "%s (round %d of %d)" % (base, k, rounds) for k in range(1, rounds + 1)]
            check.equal("--repeat=%d: suites" % rounds, repr(expected), repr([s.name for s in suites]))
            for suite in suites:
                names = [(case.classname, case.name) for case in suite]
                check.equal("--repeat=%d: %s: cases once each" % (rounds, suite.name),
                            repr(sorted(set(names))), repr(sorted(names)))
                check.equal("--repeat=%d: %s: tests" % (rounds, suite.name), "10", str(suite.tests))

        # A file that cannot be written in full (here past a file size
        # limit, as on a full disk) leaves the previous file as it was, and
        # nothing beside it.
        with open(path, "w") as f:
            f.write("previous\n")

        def small_files():
            import resource
            import signal
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000))

        result = subprocess.run([output_program, "-u", "-e", "-j", path], cwd=work,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=small_files, timeout=120)
        err = result.stderr.decode("utf-8", "replace")
        check.true("cut file: status %d, expected 1" % result.returncode, result.returncode == 1)
        check.true("cut file: standard error %r names the file" % err,
                   "cannot write JUnit report '%s' in full: File too large" % path in err)
        with open(path) as f:
            check.equal("cut file: the previous file stays", "previous\n", f.read())
        check.equal("cut file: nothing left beside it", "out.xml", " ".join(sorted(f for f in os.listdir(work) if not f.startswith("log_"))))

        # A destination that is no regular file is written in place.
        fifo = os.path.join(work, "fifo")
        os.mkfifo(fifo)
        reader = subprocess.Popen(["cat", fifo], stdout=subprocess.PIPE)
        status, out, err = run([program, "-u", "-j", fifo], work)
        read = reader.communicate(timeout=60)[0].decode("utf-8", "replace")
        check.true("FIFO: the whole file through it: %r" % read[-200:],
                   read.startswith("<?xml") and read.endswith("</testsuites>\n"))
        result = subprocess.run([program, "-u", "-j", "/dev/stdout"], cwd=work,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        out = result.stdout.decode("utf-8", "replace")
        check.true("/dev/stdout: the whole file beside the report: %r" % out[-200:],
                   re.search(r"<\?xml .*</testsuites>\n", out, re.S) is not None)
        with tempfile.TemporaryFile() as out_file:
            subprocess.run([program, "-u", "-j", "/dev/stdout"], cwd=work, stdout=out_file,
                           stderr=subprocess.PIPE, timeout=60)
            out_file.seek(0)
            out = out_file.read().decode("utf-8", "replace")
        # Not truncated and written over by the report: both are whole.
        check.true("/dev/stdout to a regular file: the report and the whole file: %r" % out[:200],
                   "========== Running" in out and "tests ran." in out and
                   re.search(r"<\?xml .*</testsuites>\n", out, re.S) is not None)
        check.equal("no file beside", "fifo out.xml", " ".join(sorted(f for f in os.listdir(work) if not f.startswith("log_"))))


def main():
    check = m.Checker()
    mode, source_dir, program = sys.argv[1:4]
    if mode == "files":
        check_files(check, source_dir, program, sys.argv[4])
    elif mode == "suite":
        check_suite(check, program, sys.argv[4])
    elif mode == "names":
        check_names(check, source_dir, program)
    else:
        check_text(check, source_dir, program)
    check.finish()


if __name__ == "__main__":
    main()
