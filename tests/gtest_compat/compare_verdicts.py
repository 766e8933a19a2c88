#!/usr/bin/env python3
"""Runs one GoogleTest suite built twice, against GoogleTest and against
test_t::gtest, and compares them test by test: the same tests, the same
verdicts and (with --messages) the same failure texts.

usage: compare_verdicts.py [--messages] [--expect FILE] [--gtest BIN]
                           TEST_T_BIN [test_t options...]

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


def failure_bodies(case):
    """The texts of a test case's failures, without their location line."""
    bodies = []
    for failure in case.findall("failure"):
        text = (failure.text or failure.get("message") or "").strip("\n")
        lines = text.split("\n")
        body = "\n".join(lines[1:]).rstrip()
        # Addresses differ from run to run.
        body = re.sub(r"0x[0-9a-fA-F]+", "0xADDR", body)
        bodies.append(body)
    return bodies


def gtest_report(binary, scratch):
    path = os.path.join(scratch, "gtest.xml")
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
        messages[name] = failure_bodies(case)
    return verdicts, messages


def test_t_report(binary, options, scratch):
    path = os.path.join(scratch, "test_t.xml")
    result = run([binary, "-q", "-j", path] + options, scratch)
    if not os.path.exists(path):
        sys.stderr.write(result.stdout.decode(errors="replace") + result.stderr.decode(errors="replace"))
        raise SystemExit("test_t build wrote no report")
    verdicts, messages = {}, {}
    for case in ET.parse(path).getroot().iter("testcase"):
        # test_t's JUnit names end with the test's number.
        name = re.sub(r"\.[0-9]+$", "", case.get("name"))
        if case.find("failure") is not None or case.find("error") is not None:
            verdicts[name] = "failed"
        elif case.find("skipped") is not None:
            verdicts[name] = "skipped"
        else:
            verdicts[name] = "passed"
        messages[name] = failure_bodies(case)
    return verdicts, messages, result.returncode


def compare(left_name, left, right_name, right):
    problems = []
    for name in sorted(set(left) | set(right)):
        a, b = left.get(name, "missing"), right.get(name, "missing")
        if a != b:
            problems.append("%s: %s %s, %s %s" % (name, left_name, a, right_name, b))
    return problems


def main(argv):
    messages = False
    expect = gtest = None
    args = list(argv)
    while args and args[0].startswith("--"):
        option = args.pop(0)
        if option == "--messages":
            messages = True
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
    for problem in problems:
        print(problem)
    print("%d tests compared, %d differences" % (len(verdicts), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
