"""Isolated tests end as they would in one process, sequentially and under
-p, and nothing of an isolated run outlives it.

Usage: check_workers.py WORKERS

WORKERS is the fixture whose tests look at the signal mask and the SIGCHLD
disposition they inherit, die by SIGTERM, exit with 3, pass, sleep, or
kill the process that forked them.
Each run is made as a subreaper, so that any process of the run left
behind comes back to this script once the run has ended.
"""

import ctypes
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

from check_isolation import alive, check, report

PR_SET_CHILD_SUBREAPER = 36


def live_children():
    pids = []
    for task in os.listdir("/proc/self/task"):
        try:
            pids += [int(p) for p in open("/proc/self/task/%s/children" % task).read().split()]
        except OSError:
            pass
    return [p for p in pids if alive(p)]


def leftovers():
    """The processes of the run still alive 3 s after its end (those that
    ended are reaped; the live ones are then killed)."""
    deadline = time.monotonic() + 3
    while True:
        try:
            while os.waitpid(-1, os.WNOHANG)[0] != 0:
                pass
        except ChildProcessError:
            return []
        left = live_children()
        if not left:
            return []
        if time.monotonic() > deadline:
            for pid in left:
                os.kill(pid, signal.SIGKILL)
            return left
        time.sleep(0.01)


MODES = [["--isolate"], ["-p", "2", "--isolate"], ["-p", "2", "-o", "--isolate"],
         ["-p", "3", "-q", "--isolate"]]
ENDS = "signals_unblocked:sees_sigchld:dies_by_sigterm:exits_3:passes"


def check_ends(program):
    for ignore in (False, True):
        env = dict(os.environ)
        env.pop("IGNORE_SIGCHLD", None)
        if ignore:
            env["IGNORE_SIGCHLD"] = "1"
        for mode in MODES:
            what = "%s%s" % (" ".join(mode), ", SIGCHLD ignored" if ignore else "")
            with tempfile.TemporaryDirectory() as work:
                r = subprocess.run([program, "-u"] + mode + ["-f", ENDS], cwd=work,
                                   capture_output=True, timeout=60, env=env)
            out = r.stdout.decode("utf-8", "replace")
            failed = sorted(set(re.findall(r"^===== FAIL TEST\((\w+)\)", out, re.M)))
            check("%s: the tests that fail" % what, failed == ["dies_by_sigterm", "exits_3"], out)
            check("%s: the signal named" % what, "SIGTERM (Terminated)" in out, out)
            check("%s: the exit status" % what, "exit status 3" in out, out)
            check("%s: the summary" % what,
                  re.search(r"^========== 5 tests ran( on \d threads)?\.", out, re.M) is not None, out)
            left = leftovers()
        check("%s: nothing left after the run" % what, left == [], str(left))


def check_interrupted(program):
    for mode in MODES[1:]:
        what = "%s, ended by SIGTERM" % " ".join(mode)
        with tempfile.TemporaryDirectory() as work:
            run = subprocess.Popen([program, "-u"] + mode + ["-f", "passes:sleeps"], cwd=work,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            # The sleeping test's child is under way once its RUN line is out
            # (under -o and -q once the passing test is done: give it time).
            time.sleep(1.0)
            run.send_signal(signal.SIGTERM)
            out, _ = run.communicate(timeout=30)
        out = out.decode("utf-8", "replace")
        check("%s: the run ended" % what, run.returncode != 0, out)
        left = leftovers()
        check("%s: nothing left after the run" % what, left == [], str(left))


def check_lost_server(program):
    """A fork server that is gone costs the test under way only: the
    worker forks its next children itself."""
    for mode in (["-p", "1", "--isolate"], ["-p", "1", "-o", "--isolate"]):
        what = "%s, the server killed" % " ".join(mode)
        with tempfile.TemporaryDirectory() as work:
            r = subprocess.run([program, "-u"] + mode + ["-f", "kills_its_parent:passes:exits_3"],
                               cwd=work, capture_output=True, timeout=60)
        out = r.stdout.decode("utf-8", "replace")
        failed = sorted(set(re.findall(r"^===== FAIL TEST\((\w+)\)", out, re.M)))
        check("%s: the tests that fail" % what, failed == ["exits_3", "kills_its_parent"], out)
        check("%s: the test under way killed" % what, "SIGKILL (Killed)" in out, out)
        check("%s: the next exit status" % what, "exit status 3" in out, out)
        left = leftovers()
        check("%s: nothing left after the run" % what, left == [], str(left))


def main():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("cannot become a subreaper: %s" % os.strerror(ctypes.get_errno()))
        return 1
    program = os.path.abspath(sys.argv[1])
    check_ends(program)
    check_interrupted(program)
    check_lost_server(program)
    return report()


if __name__ == "__main__":
    sys.exit(main())
