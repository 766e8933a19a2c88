"""GoogleTest's command line and variables on the ready main and on a main
that calls run_all_tests_args, and the GoogleTest-style files they write.

Usage: check_gtest_flags.py READY_SUITE OWN_MAIN SOURCE_DIR
The ready suite is installed as a program named `p`, so that its tests of
no fixture are the suite `p`.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

SUITE, OWN, SOURCE_DIR = sys.argv[1:4]
failures = []
HOME = tempfile.mkdtemp()
PROGRAM = os.path.join(HOME, "p")
shutil.copy(SUITE, PROGRAM)

# The line of each declaration in the fixture's source.
SOURCE_LINES = {}
with open(os.path.join(SOURCE_DIR, "tests/fixtures/options/ready_suite.cpp")) as source_file:
    for number, text in enumerate(source_file, 1):
        SOURCE_LINES.setdefault(text.split(" {")[0].strip(), number)

LIST = ("p.\n  add\n  fails\n  skips\n  square/0\n  square/1\n  square/2\n  DISABLED_later\n"
        "db.\n  insert\n  scaled/0\n  scaled/1\n  scaled/2\n")


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what)


class Run:
    def __init__(self, result, folder):
        self.status = result.returncode
        self.out = result.stdout.decode("utf-8", "replace")
        self.err = result.stderr.decode("utf-8", "replace")
        self.folder = folder

    def ran(self):
        return [line.split("(", 1)[1].split(")", 1)[0] for line in self.out.splitlines()
                if line.startswith("====== RUN TEST(")]

    def path(self, name):
        return os.path.join(self.folder, name)


def run(args, env=None, program=PROGRAM):
    environment = {k: v for k, v in os.environ.items()
                   if not k.startswith("GTEST_") and k not in ("NO_COLOR", "XML_OUTPUT_FILE")}
    environment.update(env or {})
    folder = tempfile.mkdtemp(dir=HOME)
    result = subprocess.run([program, "-u"] + args, capture_output=True, env=environment,
                            cwd=folder, timeout=120)
    return Run(result, folder)


def check_list():
    r = run(["--gtest_list_tests"])
    expect(r.status == 0 and r.out == LIST, "--gtest_list_tests printed %r" % r.out)
    r = run(["--gtest_list_tests", "--gtest_filter=db.*"])
    expect(r.out == "db.\n  insert\n  scaled/0\n  scaled/1\n  scaled/2\n", "list with a filter")
    r = run(["--gtest_list_tests", "--gtest_output=json:list.json"])
    expect(r.out == LIST, "list and json: the list still printed")
    listed = json.load(open(r.path("list.json")))
    first = listed["testsuites"][0]["testsuite"][0]
    expect(first.get("file") == "tests/fixtures/options/ready_suite.cpp" and
           first.get("line") == SOURCE_LINES["TEST(add)"], "list json place %s" % first)
    names = [(s["name"], [t["name"] for t in s["testsuite"]]) for s in listed["testsuites"]]
    expect(listed["tests"] == 11 and names == [
        ("p", ["add", "fails", "skips", "square/0", "square/1", "square/2", "DISABLED_later"]),
        ("db", ["insert", "scaled/0", "scaled/1", "scaled/2"])], "list json %s" % names)
    r = run(["--gtest_list_tests", "--gtest_output=xml"])
    root = ET.parse(r.path("test_detail.xml")).getroot()
    expect([c.get("name") for c in root.iter("testcase")][:3] == ["add", "fails", "skips"], "list xml")


def check_filter():
    for pattern, expected in [
            ("p.add", ["add"]), ("db.*", ["db.insert", "db.scaled[0]", "db.scaled[1]", "db.scaled[2]"]),
            ("p.square/?:db.scaled/0", ["square[0]", "square[1]", "square[2]", "db.scaled[0]"]),
            ("*-p.*:db.scaled/*", ["db.insert"]),
            ("-p.*", ["db.insert", "db.scaled[0]", "db.scaled[1]", "db.scaled[2]"])]:
        r = run(["--gtest_filter=" + pattern])
        expect(r.ran() == expected, "--gtest_filter=%s ran %s" % (pattern, r.ran()))
    r = run([], {"GTEST_FILTER": "db.insert"})
    expect(r.ran() == ["db.insert"], "GTEST_FILTER ran %s" % r.ran())
    r = run(["--gtest_filter=p.add"], {"GTEST_FILTER": "db.insert"})
    expect(r.ran() == ["add"], "the flag wins over GTEST_FILTER: %s" % r.ran())
    # With -f both select.
    r = run(["--gtest_filter=p.*", "-f", "s*"])
    expect(r.ran() == ["skips", "square[0]", "square[1]", "square[2]"], "with -f: %s" % r.ran())
    r = run(["--gtest_filter=none.such"])
    expect(r.status == 1 and "selects no test" in r.err, "a filter that selects nothing")
    r = run(["--gtest_also_run_disabled_tests", "--gtest_filter=p.DISABLED_*"])
    expect(r.ran() == ["DISABLED_later"], "--gtest_also_run_disabled_tests")


def cases_of(path):
    root = ET.parse(path).getroot()
    return root, {(c.get("classname"), c.get("name")): c for c in root.iter("testcase")}


def check_xml(path, what):
    root, cases = cases_of(path)
    expect(root.tag == "testsuites" and root.get("name") == "AllTests" and root.get("tests") == "11"
           and root.get("failures") == "1" and root.get("disabled") == "1", "%s: totals %s" % (
               what, root.attrib))
    expect([s.get("name") for s in root.iter("testsuite")] == ["p", "db"], "%s: suites" % what)
    fails = cases.get(("p", "fails"))
    expect(fails is not None and fails.find("failure") is not None and
           "Value of 1 + 1: 2" in fails.find("failure").get("message"), "%s: the failure" % what)
    skips = cases.get(("p", "skips"))
    expect(skips is not None and skips.get("result") == "skipped" and
           skips.find("skipped").get("message") == "not on this machine", "%s: the skip" % what)
    later = cases.get(("p", "DISABLED_later"))
    expect(later is not None and later.get("status") == "notrun", "%s: the disabled test" % what)
    add = cases.get(("p", "add"))
    expect(add is not None and add.get("status") == "run" and add.get("result") == "completed"
           and len(add) == 0, "%s: a passing test" % what)
    expect(("db", "scaled/2") in cases and ("p", "square/2") in cases, "%s: table names" % what)
    # Each case names the place of its declaration.
    source = "tests/fixtures/options/ready_suite.cpp"
    for key, line in ((("p", "add"), SOURCE_LINES["TEST(add)"]),
                      (("db", "insert"), SOURCE_LINES["TEST_F(db, insert)"]),
                      (("p", "square/2"), SOURCE_LINES["TEST_TABLE(square, squares)"]),
                      (("db", "scaled/0"), SOURCE_LINES["TEST_TABLE_F(db, scaled, squares)"])):
        case = cases.get(key)
        expect(case is not None and case.get("file") == source and case.get("line") == str(line),
               "%s: the place of %s: %s" % (what, key, case.attrib if case is not None else None))


def check_output():
    r = run(["--gtest_output=xml:report.xml"])
    check_xml(r.path("report.xml"), "xml:FILE")
    r = run(["--gtest_output=xml"])
    check_xml(r.path("test_detail.xml"), "xml")
    r = run(["--gtest_output=xml:out/deep/"])
    check_xml(r.path("out/deep/p.xml"), "xml:DIR/")
    r = run([], {"GTEST_OUTPUT": "xml:from_variable.xml"})
    check_xml(r.path("from_variable.xml"), "GTEST_OUTPUT")
    # Under -p, beside a JUnit file, both written whole.
    r = run(["-p", "2", "-j", "junit.xml", "--gtest_output=xml:g.xml"])
    check_xml(r.path("g.xml"), "-p 2 with -j")
    expect(os.path.exists(r.path("junit.xml")), "-p 2: the JUnit file too")
    r = run(["--gtest_output=json:out/"])
    data = json.load(open(r.path("out/p.json")))
    suites = {s["name"]: {t["name"]: t for t in s["testsuite"]} for s in data["testsuites"]}
    expect(data["tests"] == 11 and data["failures"] == 1 and data["name"] == "AllTests", "json totals")
    expect("failures" in suites["p"]["fails"] and suites["p"]["skips"]["result"] == "SKIPPED" and
           suites["p"]["add"]["result"] == "COMPLETED" and suites["p"]["DISABLED_later"]["status"]
           == "NOTRUN", "json cases %s" % suites.get("p"))
    r = run(["--gtest_output=json"])
    expect(os.path.exists(r.path("test_detail.json")), "json: the default name")
    # A file that cannot be written is named, and the status says so.
    r = run(["-f", "add", "--gtest_output=xml:" + os.path.join(PROGRAM, "x.xml")])
    expect(r.status == 1 and "x.xml" in r.err, "unwritable output: status %d, %r" % (r.status, r.err))


def check_run_flags():
    r = run(["--gtest_filter=p.skips"])
    expect("[  SKIPPED ] p.skips\n" in r.out and r.status == 77, "the skip marker")
    r = run(["-f", "skips"])
    expect("[  SKIPPED ]" not in r.out, "no marker without GoogleTest's flags")
    r = run(["--gtest_repeat=2", "--gtest_filter=p.add"])
    expect(r.out.count("===== ROUND") == 2 and r.ran() == ["add", "add"], "--gtest_repeat=2")
    r = run(["--gtest_shuffle", "--gtest_random_seed=5", "--gtest_filter=p.square*"])
    expect("===== SEED 5\n" in r.out, "--gtest_shuffle --gtest_random_seed")
    r = run(["--gtest_random_seed=5", "--gtest_filter=p.square*"])
    expect("SEED" not in r.out and r.ran() == ["square[0]", "square[1]", "square[2]"],
           "--gtest_random_seed alone keeps the order")
    r = run(["--gtest_fail_fast"])
    expect("===== STOPPED after the first failed test" in r.out, "--gtest_fail_fast")
    r = run(["--gtest_brief=1"])
    expect("TEST(add)" not in r.out and "TEST(fails)" in r.out, "--gtest_brief=1")
    r = subprocess.run([PROGRAM, "--gtest_color=yes", "-f", "add"], capture_output=True)
    expect(b"\033[" in r.stdout, "--gtest_color=yes")
    r = subprocess.run([PROGRAM, "--gtest_color=no", "-f", "add"], capture_output=True,
                       env=dict(os.environ, GTEST_COLOR="yes"))
    expect(b"\033[" not in r.stdout, "--gtest_color=no wins over GTEST_COLOR")
    # -1 repeats forever, failures or not.
    # Read until the third round, however slow the machine.
    with subprocess.Popen([PROGRAM, "-u", "--gtest_repeat=-1", "--gtest_filter=p.fails"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=HOME) as p:
        out = ""
        deadline = time.monotonic() + 60
        while out.count("===== ROUND") < 3 and time.monotonic() < deadline:
            line = p.stdout.readline().decode()
            if not line:
                break
            out += line
        p.kill()
    expect(out.count("===== ROUND") >= 3, "--gtest_repeat=-1 stopped: %d rounds" % out.count("ROUND"))


def check_mains():
    # The strict reading refuses an unknown GoogleTest flag; run_all_tests_args
    # names it and runs.
    r = run(["--gtest_print_time=0"])
    expect(r.status == 2 and "unknown option '--gtest_print_time=0'" in r.err, "ready: unknown flag")
    r = run(["--gtest_print_time=0", "--gtest_filter=*.passes"], program=OWN)
    expect(r.err == "test_t: unknown GoogleTest flag '--gtest_print_time=0' passed over\n" and
           r.ran() == ["passes"] and r.status == 0, "own main: %r %s" % (r.err, r.ran()))
    r = run(["--gtest_list_tests"], program=OWN)
    expect(r.out == "fixture_runctl_own_main.\n  passes\n  fails\n", "own main list %r" % r.out)
    r = run(["--gtest_repeat=0"], program=OWN)
    expect(r.status == 2 and "RUN" not in r.out, "own main: an invalid GoogleTest value")


try:
    for check in (check_list, check_filter, check_output, check_run_flags, check_mains):
        check()
finally:
    shutil.rmtree(HOME, ignore_errors=True)
if failures:
    sys.exit("%d failures" % len(failures))
print("ok")
