#!/usr/bin/env python3
"""Runs one GoogleTest suite built twice, against GoogleTest and against
test_t::gtest, and compares them test by test: the same tests, the same
verdicts and (with --messages) the same failure texts.

usage: compare_verdicts.py [--messages] [--gtest-flags] [--expect FILE]
                           [--gtest BIN] TEST_T_BIN [test_t options...]

--gtest-flags also compares the two builds' --gtest_list_tests listings
and their --gtest_output=xml: reports (suites, names, verdicts, texts).

--expect FILE compares the test_t build's verdicts with the lines
"<verdict> <name>" of FILE instead of (or besides) a GoogleTest build.
Each program runs in a scratch folder; the reports are their XML files.
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def run(command, cwd):
    return subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=600)


LOCATION = re.compile(r"^(?:.*:-?[0-9]+|unknown file): Failure$", re.M)


def normalised(body):
    # Addresses differ from run to run.
    return re.sub(r"0x[0-9a-fA-F]+", "0xADDR", body.strip("\n").rstrip())


def gtest_failures(case):
    """GoogleTest's failures of a case: one element each, its text after
    the location line."""
    bodies = []
    for failure in case.findall("failure"):
        text = (failure.text or failure.get("message") or "").strip("\n")
        bodies.append(normalised("\n".join(text.split("\n")[1:])))
    return bodies


def test_t_failures(case):
    """test_t's failures of a case: every message in the text of its one
    element, each after its "<file>:<line>: Failure" line."""
    bodies = []
    for failure in case.findall("failure"):
        text = failure.text or ""
        starts = list(LOCATION.finditer(text))
        for i, start in enumerate(starts):
            end = starts[i + 1].start() if i + 1 < len(starts) else len(text)
            bodies.append(normalised(text[start.end():end]))
    return bodies


def gtest_report(binary, scratch, file_name="gtest.xml"):
    path = os.path.join(scratch, file_name)
    run([binary, "--gtest_output=xml:" + path], scratch)
    verdicts, messages = {}, {}
    for case in ET.parse(path).getroot().iter("testcase"):
        if case.get("status") == "notrun" or case.get("result") == "suppressed":
            continue
        name = case.get("classname") + "." + case.get("name")
        if case.find("failure") is not None:
            verdicts[name] = "failed"
        elif case.find("skipped") is not None or case.get("result") == "skipped":
            verdicts[name] = "skipped"
        else:
            verdicts[name] = "passed"
        messages[name] = gtest_failures(case)
    return verdicts, messages


def test_t_report(binary, options, scratch):
    path = os.path.join(scratch, "test_t.xml")
    result = run([binary, "-q", "-j", path] + options, scratch)
    if not os.path.exists(path):
        sys.stderr.write(result.stdout.decode(errors="replace") + result.stderr.decode(errors="replace"))
        raise SystemExit("test_t build wrote no report")
    verdicts, messages = {}, {}
    program = os.path.basename(binary)
    for case in ET.parse(path).getroot().iter("testcase"):
        # test_t's JUnit case: the suite of a Suite.Name test in the class
        # after the program's name, the rest of the name as the case's
        # name, with the test's number when that name is shared.
        name = re.sub(r"\.[0-9]+$", "", case.get("name"))
        classname = case.get("classname") or ""
        if classname.startswith(program + "."):
            name = classname[len(program) + 1:] + "." + name
        if case.find("failure") is not None or case.find("error") is not None:
            verdicts[name] = "failed"
        elif case.find("skipped") is not None:
            verdicts[name] = "skipped"
        else:
            verdicts[name] = "passed"
        messages[name] = test_t_failures(case)
    return verdicts, messages, result.returncode


def compare(left_name, left, right_name, right):
    problems = []
    for name in sorted(set(left) | set(right)):
        a, b = left.get(name, "missing"), right.get(name, "missing")
        if a != b:
            problems.append("%s: %s %s, %s %s" % (name, left_name, a, right_name, b))
    return problems


def compare_gtest_flags(gtest, binary, scratch):
    """GoogleTest's listing and XML report of both builds, side by side."""
    problems = []
    # gtest_main's greeting aside; the "  # TypeParam = ..." and
    # "  # GetParam() = ..." notes are not in test_t's listing.
    listings = ["".join(re.sub(r"  # .*", "", line) + "\n"
                        for line in run([b, "--gtest_list_tests"], scratch).stdout.decode(
                            errors="replace").splitlines()
                        if not line.startswith("Running main() from "))
                for b in (gtest, binary)]
    if listings[0] != listings[1]:
        problems.append("--gtest_list_tests differs\n--- GoogleTest\n%s--- test_t\n%s" % tuple(listings))
    g_verdicts, g_texts = gtest_report(gtest, scratch)
    t_verdicts, t_texts = gtest_report(binary, scratch, "test_t_gtest.xml")
    problems += ["--gtest_output " + p for p in compare("GoogleTest", g_verdicts, "test_t", t_verdicts)]
    # Each case's place, and each failure's first line (the bare place),
    # but where GoogleTest places one of its own checks' failures in its
    # sources.
    places = []
    for file_name in ("gtest.xml", "test_t_gtest.xml"):
        seen = {}
        for case in ET.parse(os.path.join(scratch, file_name)).getroot().iter("testcase"):
            heads = [(f.get("message") or "").split("\n")[0] for f in case.findall("failure")]
            seen[case.get("classname") + "." + case.get("name")] = (
                "%s:%s" % (case.get("file"), case.get("line")), heads)
        places.append(seen)
    for name, (place, heads) in places[0].items():
        for i, head in enumerate(heads):
            if "googletest/src/" in head and name in places[1] and i < len(places[1][name][1]):
                places[1][name][1][i] = head
    problems += ["--gtest_output place of " + p for p in compare("GoogleTest", places[0], "test_t", places[1])]
    for name in sorted(set(g_texts) & set(t_texts)):
        if g_texts[name] != t_texts[name]:
            problems.append("--gtest_output %s: failure texts differ\n--- GoogleTest\n%s\n--- test_t\n%s"
                            % (name, "\n\n".join(g_texts[name]), "\n\n".join(t_texts[name])))
    return problems


def main(argv):
    messages = flags = False
    expect = gtest = None
    args = list(argv)
    while args and args[0].startswith("--"):
        option = args.pop(0)
        if option == "--messages":
            messages = True
        elif option == "--gtest-flags":
            flags = True
        elif option == "--expect":
            expect = args.pop(0)
        elif option == "--gtest":
            gtest = args.pop(0)
        else:
            raise SystemExit("unknown option " + option)
    binary, options = os.path.abspath(args[0]), args[1:]
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        verdicts, texts, status = test_t_report(binary, options, scratch)
        failed = any(v == "failed" for v in verdicts.values())
        if status != (1 if failed else 0):
            problems.append("test_t build exited with %d, %d expected" % (status, 1 if failed else 0))
        if expect is not None:
            wanted = {}
            with open(expect) as lines:
                for line in lines:
                    if line.strip() and not line.startswith("#"):
                        verdict, name = line.split()
                        wanted[name] = verdict
            problems += compare("expected", wanted, "test_t", verdicts)
        if gtest is not None:
            g_verdicts, g_texts = gtest_report(os.path.abspath(gtest), scratch)
            problems += compare("GoogleTest", g_verdicts, "test_t", verdicts)
            if messages:
                for name in sorted(set(g_texts) & set(texts)):
                    if g_texts[name] != texts[name]:
                        problems.append("%s: failure texts differ\n--- GoogleTest\n%s\n--- test_t\n%s"
                                        % (name, "\n\n".join(g_texts[name]), "\n\n".join(texts[name])))
            if flags:
                problems += compare_gtest_flags(os.path.abspath(gtest), binary, scratch)
    for problem in problems:
        print(problem)
    print("%d tests compared, %d differences" % (len(verdicts), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
