#!/usr/bin/env python3
"""The command line of a GoogleTest program over test_t: InitGoogleTest
takes GoogleTest's flags and test_t's options in their exact spellings and
leaves every other word to the program; RUN_ALL_TESTS returns 0 or 1;
GoogleTest's environment variables select and shard the tests."""
import os
import subprocess
import sys

program = sys.argv[1]
failures = []


def run(args, env=None):
    full_env = dict(os.environ)
    full_env.pop("OWN_MAIN_FAIL", None)
    full_env.update(env or {})
    result = subprocess.run([program] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=full_env, timeout=60)
    return result.returncode, result.stdout.decode(errors="replace")


def check(what, condition, output=""):
    if not condition:
        failures.append(what + "\n" + output)


def left(output):
    return [line[len("left: "):] for line in output.splitlines() if line.startswith("left: ")]


def listed(output):
    """The names of test_t's list ("N<tab>name") or of GoogleTest's
    ("Suite." lines, each test's name indented under its suite)."""
    names, suite = [], ""
    for line in output.splitlines():
        if "\t" in line:
            names.append(line.split("\t")[1])
        elif line.endswith(".") and not line.startswith(" "):
            suite = line
        elif line.startswith("  ") and suite:
            names.append(suite + line.strip().split(" ")[0])
    return names


# The program's own words stay, whatever letter they begin with.
status, out = run(["--gtest_filter=Own.Runs", "--port=8080", "-p", "2", "--isolate", "extra",
                   "-quiet", "--gtest_brief=1"])
check("own words left", left(out) == ["--port=8080", "extra", "-quiet"], out)
check("filter flag read", "filter: Own.Runs" in out, out)
check("one test ran", "1 tests ran on 2 threads" in out, out)
check("status 0", status == 0, out)

# A failing test makes RUN_ALL_TESTS return 1; a skipped one does not.
status, out = run([], {"OWN_MAIN_FAIL": "1"})
check("status 1 on a failure", status == 1, out)
status, out = run(["--gtest_filter=Own.FailsWhenAsked"])
check("status 0 when all skipped", status == 0, out)

# The ready main's report: no colour into a pipe (whatever TERM says) and no
# pass line for a passing check, unless asked for.
status, out = run(["--gtest_filter=Own.Runs"], {"TERM": "xterm", "NO_COLOR": ""})
check("no colour into a pipe", "\033[" not in out, out)
check("no pass line", "test passed from" not in out and "1 tests ran" in out, out)
status, out = run(["--gtest_filter=Own.Runs", "--gtest_color=yes"])
check("colour when asked for", "\033[" in out, out)

# GoogleTest's names in test_t's list; the filter from the environment.
status, out = run(["--gtest_list_tests"], {"GTEST_FILTER": "Own.R*:Own.O*"})
check("listed by name", listed(out) == ["Own.Runs", "Own.Other"], out)

# Shards from GoogleTest's variables cover every test once.
names = []
for index in range(2):
    status, out = run(["-l"], {"GTEST_TOTAL_SHARDS": "2", "GTEST_SHARD_INDEX": str(index)})
    names += listed(out)
check("shards cover the tests", sorted(names) == ["Own.FailsWhenAsked", "Own.Other", "Own.Runs"],
      str(names))

for failure in failures:
    print("FAILED:", failure)
print("%d checks failed" % len(failures))
sys.exit(1 if failures else 0)
