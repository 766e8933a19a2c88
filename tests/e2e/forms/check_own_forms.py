"""The forms of one's own failures, the C string forms, the stops of fatal
failures from any depth and, in C++, comparisons of any values and
messages after the forms: the whole plain report against its expected
text, the same report of each test under -p 2 and --isolate, and the
messages in the JUnit file and in TAP.

Usage: check_own_forms.py SOURCE_DIR LANGUAGE PROGRAM
LANGUAGE is c or cpp; the expected report is expected_own_<LANGUAGE>.txt
beside this script, with the source paths relative to SOURCE_DIR.
"""

import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import report_model as m  # noqa: E402

THREAD = re.compile(r"(?: on thread\[\d+\]|, \d+ tests failed on thread\[\d+\]|, on thread\[\d+\])")


def report_of(source_dir, result):
    text = m.normalise(result.stdout.decode("utf-8", "replace"), "ms")
    return text.replace(source_dir.rstrip("/") + "/", "")


def blocks(report):
    """label -> the lines of its test, from RUN to DONE, thread marks removed."""
    found = {}
    current = None
    for line in THREAD.sub("", report).splitlines(keepends=True):
        if line.startswith("====== RUN "):
            current = line[len("====== RUN "):]
            found[current] = []
        if current is not None:
            found[current].append(line)
            if line.startswith("===== DONE "):
                current = None
    return found


def main():
    source_dir, language, program = sys.argv[1:4]
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "expected_own_%s.txt" % language), encoding="utf-8") as f:
        expected = f.read()
    check = m.Checker()
    with tempfile.TemporaryDirectory() as work:
        result = m.run([program, "-u"], cwd=work, timeout=60)
        check.equal("%s -u: standard error" % language, "", result.stderr.decode())
        sequential = report_of(source_dir, result)
        check.equal("%s -u: report" % language, expected, sequential)

        result = m.run([program, "-u", "--isolate"], cwd=work, timeout=60)
        check.equal("%s --isolate: report" % language, expected, report_of(source_dir, result))

        result = m.run([program, "-u", "-p", "2", "-o", "-r"], cwd=work, timeout=60)
        parallel = blocks(report_of(source_dir, result))
        for label, lines in blocks(expected).items():
            check.equal("%s -p 2: the report of %s" % (language, label.strip()), "".join(lines),
                        "".join(parallel.get(label, [])))

        if language == "cpp":
            # Typed tests' names, as the filter selects them.
            result = m.run([program, "-l", "--filter", "sizes<std.string>:sizes<const_char_ptr>"],
                           cwd=work, timeout=60)
            names = [line.split("\t", 1)[1] for line in result.stdout.decode().splitlines()]
            check.equal("cpp: typed tests selected by name", "sizes<std.string>\nsizes<const_char_ptr>",
                        "\n".join(names))

        junit = os.path.join(work, "report.xml")
        m.run([program, "-u", "-q", "-j", junit], cwd=work, timeout=60)
        with open(junit, encoding="utf-8") as f:
            xml = f.read()
        tap = m.run([program, "--tap"], cwd=work, timeout=60).stdout.decode()
        # What the forms print on failure reaches every reporter.
        for text in (["row 3 of table", "stopped at 7", "First difference at offset 2"] +
                     (["row 4 of table", "fatal 4", "{ 1, 2, 3 }", "2.50 EUR",
                       "caught by the test&apos;s own code" if "&apos;" in xml else
                       "caught by the test's own code"] if language == "cpp" else [])):
            check.true("%s: JUnit lacks %r" % (language, text), text in xml)
            check.true("%s: TAP lacks %r" % (language, text), text.replace("&apos;", "'") in tap)
    check.finish()


if __name__ == "__main__":
    main()
