"""Fixtures, table-driven tests, CONTEXT, SKIP_TEST and disabled tests, in
C11 and in C++: the whole masked report of a sequential run against the
file checked in beside this script; the same text in colour once the
colour codes are taken out (and the new lines' colours); each test's lines
under -p 2 -o and the overall summary; --list, --filter, --run-disabled,
the exit statuses under -e and the JUnit file.

Usage: check_fixtures_forms.py [--update] LANGUAGE PROGRAM
LANGUAGE is c or cpp; --update writes the expected report from the run.
"""

import os
import re
import sys
import tempfile

import junitparser

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import report_model as m  # noqa: E402

DEGREE = "\u00b0"
ANSI = re.compile(r"\033\[[0-9;]*m")
THREAD = re.compile(r"( on thread\[\d+\](, \d+ tests failed on thread\[\d+\])?|, on thread\[\d+\])")
BLOCK = re.compile(r"^====== RUN TEST\((.*?)\): test N" + DEGREE + r" (\d+)\|.*?\n\n(?======= RUN|==========)",
                   re.M | re.S)

# What each program declares: (names in --list order, disabled names).
LISTS = {
    "c": ["db.insert", "db.stops", "broken.never", "bare.zeroed", "square[0]", "square[1]",
          "square[2]", "db.signs[0]", "db.signs[1]", "db.signs[2]", "loop", "context_cleared",
          "long_context", "db.skipped", "old_skip", "DISABLED_later", "db.DISABLED_slow"],
    "cpp": ["account.opens", "account.throws", "account.skipped", "length[0]", "length[1]",
            "length[2]", "account.deposits[0]", "account.deposits[1]", "account.deposits[2]",
            "DISABLED_never"],
}
FAILED = {
    "c": ["db.stops", "broken.never", "square[2]", "db.signs[2]", "loop", "context_cleared",
          "long_context"],
    "cpp": ["account.throws", "length[2]", "account.deposits[1]", "account.deposits[2]"],
}
SKIPPED = {"c": ("db.skipped", "no database here"), "cpp": ("account.skipped", "closed on Sundays")}


def run(argv, work):
    result = m.run(argv, cwd=work, timeout=60)
    return (result.returncode, result.stdout.decode("utf-8", "replace"),
            result.stderr.decode("utf-8", "replace"))


def blocks(report):
    """name -> the test's lines, thread slots taken out."""
    return {b.group(1): THREAD.sub("", b.group(0)) for b in BLOCK.finditer(report)}


def main():
    args = sys.argv[1:]
    update = args[:1] == ["--update"]
    if update:
        args = args[1:]
    language, program = args
    expected_path = os.path.join(HERE, "expected_%s_u.txt" % language)
    check = m.Checker()
    names = LISTS[language]
    disabled = [n for n in names if "DISABLED_" in n]
    with tempfile.TemporaryDirectory() as work:
        status, plain, err = run([program, "-u"], work)
        plain = m.normalise(plain, "ms")
        if update:
            with open(expected_path, "w", encoding="utf-8") as f:
                f.write(plain)
        with open(expected_path, encoding="utf-8") as f:
            expected = f.read()
        check.equal("sequential report", expected, plain)
        check.equal("sequential standard error", "", err)
        check.true("sequential status %d" % status, status == 0)

        # Colour: the same text, and the new lines lead in their colour.
        _, coloured, _ = run([program], work)
        check.equal("coloured report without colours", plain,
                    ANSI.sub("", m.normalise(coloured, "ms")))
        skipped_name, reason = SKIPPED[language]
        for line in (m.GREEN + "===== SKIPPED" + m.RESET + " TEST(%s): test N" % skipped_name,
                     m.GREEN + "===== SKIPPED" + m.RESET + " 1 tests\n",
                     m.GREEN + "===== DISABLED" + m.RESET + " %d tests\n" % len(disabled)):
            check.true("coloured line %r" % line, line in coloured)

        # Every test's lines and the summary, on two ordered workers.
        status, merged, err = run([program, "-p", "2", "-o", "-u"], work)
        check.equal("-p 2 -o standard error", "", err)
        merged = m.normalise(merged, "ms")
        sequential_blocks = blocks(plain)
        check.equal("-p 2 -o tests", "\n".join(sorted(sequential_blocks)),
                    "\n".join(sorted(blocks(merged))))
        for name, block in blocks(merged).items():
            check.equal("-p 2 -o lines of %s" % name, sequential_blocks.get(name), block)
        passed = len(names) - len(disabled) - len(FAILED[language]) - 1
        summary = "===== PASS %d tests\n===== SKIPPED 1 tests\n===== DISABLED %d tests\n" \
                  "===== FAIL %d tests, listed below:\n" % (passed, len(disabled),
                                                            len(FAILED[language]))
        check.true("-p 2 -o overall summary %r" % summary, summary in merged)

        # --list marks the disabled tests; --filter takes the new names.
        _, listing, _ = run([program, "--list"], work)
        check.equal("--list", "".join("%d\t%s%s\n" % (n, name, "\tDISABLED" if name in disabled else "")
                                      for n, name in enumerate(names)), listing)
        fixture = names[0].split(".")[0]
        _, filtered, _ = run([program, "-u", "--filter=%s.*" % fixture], work)
        wanted = [n for n in names if n.startswith(fixture + ".") and n not in disabled]
        check.equal("--filter=%s.*" % fixture, "\n".join(wanted), "\n".join(blocks(filtered)))
        left_out = len([n for n in disabled if n.startswith(fixture + ".")])
        check.true("--filter=%s.*: DISABLED line" % fixture,
                   ("===== DISABLED %d tests\n" % left_out in filtered) if left_out
                   else "===== DISABLED" not in filtered)
        _, everything, _ = run([program, "-u", "--run-disabled"], work)
        check.equal("--run-disabled", "\n".join(names), "\n".join(blocks(everything)))
        check.true("--run-disabled: no DISABLED line", "===== DISABLED" not in everything)

        # Exit statuses under -e: failed, all skipped, only disabled, passed.
        one_passing = names[0] if language == "c" else "length[0]"
        for argv, wanted_status in (
                (["-e"], 1),
                (["-e", "--filter=" + skipped_name], 77),
                (["-e", "-p", "2", "--filter=" + skipped_name], 77),
                (["-e", "--filter=" + skipped_name + ":" + one_passing], 0),
                (["-e", "--filter=*DISABLED_*"], 0),
                (["-e", "--run-disabled", "--filter=*DISABLED_*"], 1),
                (["-e", "--filter=" + skipped_name + ":" + FAILED[language][0]], 1)):
            status, out, err = run([program, "-u"] + argv, work)
            check.true("%s: status %d, not %d" % (" ".join(argv), status, wanted_status),
                       status == wanted_status)
            check.equal("%s: standard error" % " ".join(argv), "", err)

        # JUnit: one case per test run, the skip's reason, the row and context lines.
        path = os.path.join(work, "report.xml")
        run([program, "-u", "-j", path], work)
        suite = next(iter(junitparser.JUnitXml.fromfile(path)))
        # Named by the naming rule: a fixture's tests in a class of their
        # own, a table's rows in the class of the table.
        numbered = m.numbered_names([(name, number) for number, name in enumerate(names)])
        expected = {}
        for number, name in enumerate(names):
            if name in disabled:
                continue
            row = re.search(r"\[(\d+)\]$", name)
            expected[m.junit_case_name(os.path.basename(program), name, number, numbered,
                                       int(row.group(1)) if row else None)] = name
        found = {(c.classname, c.name): c for c in suite}
        check.equal("JUnit cases", "\n".join(map(repr, sorted(expected))),
                    "\n".join(map(repr, sorted(found))))
        cases = {expected[key]: case for key, case in found.items() if key in expected}
        # The SKIP_TEST only: the C program's going-on SKIP is a note, and
        # its case passes, as the summary counts it.
        check.true("JUnit skipped count", suite.skipped == 1)
        skip = [r for r in cases[skipped_name].result if isinstance(r, junitparser.Skipped)]
        check.true("JUnit skip reason", len(skip) == 1 and skip[0].message == reason)
        for name in FAILED[language]:
            failures = [r for r in cases[name].result if isinstance(r, junitparser.Failure)]
            check.true("JUnit failure of %s" % name, len(failures) >= 1)
            if "[" in name:
                row = "Row: %s[%s]" % ("squares" if language == "c" else "lengths",
                                       name.split("[")[1].rstrip("]"))
                check.true("JUnit %s names its row" % name,
                           any(row in (f.text or "") for f in failures))
        context_case = "loop" if language == "c" else "length[2]"
        check.true("JUnit context of %s" % context_case,
                   any("\nContext: " in (r.text or "") for r in cases[context_case].result))
    check.finish()


if __name__ == "__main__":
    main()
