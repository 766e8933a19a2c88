"""Run one hardening case against a program and check what it writes.

Usage: check_hardening.py CASE PROGRAM
CASE names a function below. Each run gets a fresh working directory.
"""

import os
import re
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import report_model as m  # noqa: E402

failures = []


def expect(what, condition):
    if not condition:
        failures.append(what)
    return condition


def expect_equal(what, expected, actual):
    if expected != actual:
        failures.append("%s:\n  expected %r\n  actual   %r" % (what, expected, actual))


def run(argv, shell=None, timeout=120, directory=None, env=None):
    """Runs argv (or a shell command line, with the program as $0) in
    `directory` or in a new one; gives (status, stdout, stderr, files)."""
    def go(cwd):
        command = ["/bin/sh", "-c", shell] + argv if shell is not None else argv
        done = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout, env=env)
        files = {name: open(os.path.join(cwd, name), "rb").read()
                 for name in os.listdir(cwd) if os.path.isfile(os.path.join(cwd, name))}
        return (done.returncode, done.stdout.decode("utf-8", "surrogateescape"),
                done.stderr.decode("utf-8", "replace"), files)
    if directory is not None:
        return go(directory)
    with tempfile.TemporaryDirectory() as cwd:
        return go(cwd)


# ---- every line of a shared standard output arrives whole ----

NAME = "abcdefghij" * 500
LONG = "x" * 6000
LINE_FORMS = [re.compile(r) for r in (
    r"",
    r"========== Running tests on 4 threads",
    r"========== Running tests on thread\[[0-3]\] ========== ==threadID== \d+ ",
    r"====== RUN TEST\((%s|own_thread|own_thread_again)\): test N\u00b0 \d+\| on thread\[[0-3]\]"
    % NAME,
    r"===== DONE [01] tests passed from TEST\((%s|own_thread|own_thread_again)\): "
    r"test N\u00b0 \d+\| \(\d+\.\d+ ms\), on thread\[[0-3]\]" % NAME,
    r"(printf|report) line \d+ %s" % LONG,
    r"---------- 1 test passed from TEST_own_thread(_again)?____\d+ ",
    r"========== \d+ tests ran on thread\[[0-3]\]\. \(\d+\.\d+ ms total\)",
    r"===== PASS \d+ tests passed on thread\[[0-3]\]",
    r"========== 202 tests ran on 4 threads\. \(\d+\.\d+ ms total\)",
    r"===== PASS 202 tests",
)]


def whole_lines(program):
    # Through a pipe that cat drains, and into a file; several runs, since a
    # cut depends on timing.
    for where, tail in (("pipe", " | cat"), ("file", " > out.txt; cat out.txt")):
        for attempt in range(4):
            what = "%s, run %d" % (where, attempt)
            status, out, err, _ = run([program], shell='"$0" -p 4 -u -r' + tail)
            expect_equal("%s: exit status" % what, 0, status)
            expect_equal("%s: standard error" % what, "", err)
            lines = out.split("\n")
            cut = [line[:80] for line in lines if not any(f.fullmatch(line) for f in LINE_FORMS)]
            expect("%s: %d lines cut or mixed, first %r" % (what, len(cut), cut[:3]), not cut)
            runs = sum(1 for line in lines if line.startswith("====== RUN "))
            expect_equal("%s: RUN lines" % what, 202, runs)
            for source in ("printf", "report"):
                for i in range(20):
                    wanted = "%s line %d %s" % (source, i, LONG)
                    expect_equal("%s: %s line %d" % (what, source, i), 2, lines.count(wanted))


# ---- the width of the bar ----

BAR = re.compile(r"\r\[(#*)( *)\|(\d+)%, test N\u00b0 (\d+)/(\d+)\]")


def bar_width(program):
    # Too wide: refused before anything runs, whatever the number of tests.
    for options in (["-w", "100001"], ["-w=100000000000", "-p", "2", "-o"],
                    ["--width=100001", "-l"]):
        what = " ".join(options)
        status, out, err, files = run([program] + options)
        expect_equal("%s: exit status" % what, 0, status)
        expect_equal("%s: standard output" % what, m.usage_text(program, invalid=True), out)
        expect_equal("%s: files" % what, [], sorted(files))
        status, _, _, _ = run([program, "-e"] + options)
        expect_equal("%s -e: exit status" % what, 2, status)
    # The widest bar is drawn cell for cell.
    status, out, err, _ = run([program, "-p", "2", "-o", "-r", "-u", "-w", "100000"])
    expect_equal("-w 100000: exit status", 0, status)
    bar = out.split("\n", 1)[0]
    draws = BAR.findall(bar)
    expect("-w 100000: the bar is drawn", draws and "".join(
        "\r[%s%s|%s%%, test N\u00b0 %s/%s]" % d for d in draws) == bar)
    for hashes, spaces, percent, b, highest in draws:
        expect_equal("-w 100000: cells", 100000, len(hashes) + len(spaces))
        shown = int(b) + 1
        expect_equal("-w 100000: filled cells for test %s" % b,
                     min(shown * 100000 // (int(highest) + 1) + 1, 100000), len(hashes))


# ---- closed, full and broken standard descriptors ----

def closed_descriptors(program):
    # A closed descriptor is not taken by a log file: the logs of a run
    # that is not ordered stay empty, and nothing is lost into them.
    for redirect in (">&-", "2>&-", "<&- >&- 2>&-"):
        for options in ("-p 2", "-p 2 -o", ""):
            what = "%s %s" % (options, redirect)
            status, out, err, files = run([program], shell='"$0" %s -u %s' % (options, redirect))
            expect_equal("%s: exit status" % what, 0, status)
            for name, text in files.items():
                # Unordered, every log stays empty; ordered, none takes the bar.
                if options == "-p 2":
                    expect_equal("%s: %s" % (what, name), b"", text)
                else:
                    expect("%s: %s holds no bar" % (what, name), b"\r[" not in text)
            if options == "":
                expect_equal("%s: files" % what, [], sorted(files))


def full_stdout(program):
    for options in ([], ["-p", "2"], ["-p", "2", "-o", "-r"]):
        for exit_option, wanted in (([], 0), (["-e"], 1)):
            argv = options + exit_option
            what = " ".join(argv) or "sequential"
            status, out, err, _ = run([program] + argv, shell='"$0" "$@" > /dev/full')
            expect_equal("%s: exit status" % what, wanted, status)
            said = "test_t: cannot write standard output: No space left on device\n"
            expect("%s: said once on standard error (%r)" % (what, err),
                   err.count("cannot write standard output") == 1 and said in err)


def broken_pipe(program):
    # The reader goes away after one line: the program ends by SIGPIPE,
    # as command-line tools do, sequential or on workers.
    for options in ([], ["-p", "4", "-r"]):
        with tempfile.TemporaryDirectory() as cwd:
            child = subprocess.Popen([program] + options, cwd=cwd, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
            child.stdout.readline()
            child.stdout.close()
            err = child.stderr.read().decode("utf-8", "replace")
            status = child.wait(timeout=60)
            what = " ".join(options) or "sequential"
            expect_equal("%s: ended by SIGPIPE" % what, -signal.SIGPIPE, status)
            expect_equal("%s: standard error" % what, "", err)


# ---- planted log names ----

def planted_logs(program):
    # With address randomisation off, the thread ids, and so the log names,
    # repeat from run to run: names planted after a first run are met by
    # the second.
    setarch = ["setarch", os.uname().machine, "-R"]
    probe = subprocess.run(setarch + ["true"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        print("setarch -R is not allowed here: case skipped")
        return
    # A thread that allocates before the next one is started can still move
    # a name on a loaded machine: then the second run makes logs of other
    # names, and the names of the run before are planted again, a few
    # times at most. One malloc arena keeps such moves rare.
    for attempt in range(5):
        with tempfile.TemporaryDirectory() as cwd:
            if planted_run(setarch, program, cwd, last=attempt == 4):
                return


def planted_run(setarch, program, cwd, last):
    """False when the second run did not meet the planted names."""
    env = dict(os.environ, GLIBC_TUNABLES="glibc.malloc.arena_max=1")
    status, first, _, files = run(setarch + [program, "-p", "2", "-o", "-u"], directory=cwd,
                                  env=env)
    expect_equal("first run: exit status", 0, status)
    names = sorted(n for n in files if n.startswith("log_"))
    expect_equal("first run: logs", 3, len(names))
    victim = os.path.join(cwd, "victim")
    with open(victim, "w") as f:
        f.write("precious\n")
    for i, name in enumerate(names):
        os.remove(os.path.join(cwd, name))
        if i % 2 == 0:
            os.symlink(victim, os.path.join(cwd, name))
        else:
            os.link(victim, os.path.join(cwd, name))
    status, second, err, files = run(setarch + [program, "-p", "2", "-o", "-u"], directory=cwd,
                                     env=env)
    expect_equal("second run: exit status", 0, status)
    with open(victim) as f:
        expect_equal("the planted links' target", "precious\n", f.read())
    met = all("cannot open log file '%s'" % name in err for name in names)
    # Only logs of other names excuse a planted name that went unrefused.
    moved = sorted(n for n in files if n.startswith("log_")) != names
    if not met and moved and not last:
        return False
    if not expect("second run met the planted names", met):
        return True
    for name in names:
        reason = ("Too many levels of symbolic links" if os.path.islink(os.path.join(cwd, name))
                  else "not a regular file of one link")
        expect("second run: %s refused (%s)" % (name, reason),
               "test_t: cannot open log file '%s': %s; its lines are kept in memory\n"
               % (name, reason) in err)
    # The lines still reach standard output at their place.
    for text in ("====== RUN ", "===== DONE ", "tests ran on 2 threads"):
        expect_equal("second run: lines with %r" % text, first.count(text), second.count(text))
    return True


CASES = {f.__name__: f for f in (whole_lines, bar_width, closed_descriptors, full_stdout,
                                 broken_pipe, planted_logs)}


def main():
    case, program = sys.argv[1:3]
    CASES[case](os.path.abspath(program))
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("%s: all checks passed" % case)


if __name__ == "__main__":
    main()
