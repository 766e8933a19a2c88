"""Run one of the parallel fixture cases and check what it prints and writes.

Usage: check_parallel_fixtures.py SOURCE_DIR CASE PROGRAM
CASE names a function below; PROGRAM is the fixture (or check_program) it
runs. Each run gets a fresh working directory.
"""

import errno
import fcntl
import os
import re
import resource
import signal
import subprocess
import sys
import tempfile

import parallel_report as p

m = p.m
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from check_fixtures import line_of  # noqa: E402

class Result:
    def __init__(self, status, stdout, stderr, files):
        self.status = status  # None when the program did not end in time
        self.stdout = (stdout or b"").decode("utf-8", "surrogateescape")
        self.stderr = (stderr or b"").decode("utf-8", "replace")
        self.files = files  # name -> text, or None for a directory


def run(argv, setup=None, env=None, preexec=None, timeout=60, stdout_to_file=False):
    """Runs argv in a new directory; setup(directory) prepares it, and
    preexec runs in the child, in that directory, before the program.
    With stdout_to_file, standard output is a regular file (beside the
    directory), as in CI, rather than a pipe."""
    with tempfile.TemporaryDirectory() as directory, tempfile.TemporaryFile() as out_file:
        if setup is not None:
            setup(directory)
        try:
            completed = subprocess.run(argv, cwd=directory, env=env,
                                       stdout=out_file if stdout_to_file else subprocess.PIPE,
                                       stderr=subprocess.PIPE, timeout=timeout,
                                       preexec_fn=preexec)
            status, stdout, stderr = completed.returncode, completed.stdout, completed.stderr
        except subprocess.TimeoutExpired as expired:
            status, stdout, stderr = None, expired.stdout, expired.stderr
        if stdout_to_file:
            out_file.seek(0)
            stdout = out_file.read()
        files = {}
        for name in os.listdir(directory):
            path = os.path.join(directory, name)
            if os.path.isdir(path):
                files[name] = None
            else:
                with open(path, "rb") as f:
                    files[name] = f.read().decode("utf-8", "surrogateescape")
    return Result(status, stdout, stderr, files)


def check_ok(check, what, result, stderr=""):
    ok = check.true("%s: exit status %s, expected 0" % (
        what, "(still running at the time limit)" if result.status is None else result.status),
        result.status == 0)
    if stderr is not None:
        check.equal("%s: standard error" % what, stderr, result.stderr)
    return ok


def options_of(argv):
    options = argv[1:]
    return dict(workers=int(options[options.index("-p") + 1]), colour="-u" not in options,
                unit=p.unit_of(options),
                ordered="-o" in options or any(o.startswith("-s") for o in options))


def check_parallel(check, tests, argv, result, **extra):
    """The whole standard output of a parallel run of `tests`."""
    what = " ".join([os.path.basename(argv[0])] + argv[1:])
    return p.check_output(check, what, result.stdout, tests, **dict(options_of(argv), **extra))


# ---- the mixed fixture: verdicts, exceptions, named checks, long lines, NUL ----

def long_line(length):
    line = "%d:" % length
    while len(line) < length:
        line += chr(ord("a") + len(line) % 26)
    return line + "\n"


def mixed_tests(source_dir):
    source = "tests/fixtures/parallel/mixed.cpp"
    at = line_of(source_dir, source, "EXPECT_EQ_TYPE_INT(one, two)")
    events = [
        ("passes", [m.passed(), m.passed()]),
        ("fails", [m.comparison_failure(at, "one", "==", "two", "1", "2"), m.passed()]),
        ("throws", [m.text("about to throw\n"), m.passed(), m.exception("boom on a worker")]),
        ("throws_int", [m.exception("unknown exception")]),
        # counted for the running test: one failure and two passes
        ("named_out_of_range", [m.silent_failure(), m.silent_pass(), m.silent_pass()]),
        ("long_lines", [m.text(long_line(n)) for n in (253, 254, 255, 256, 600)] + [m.passed()]),
        ("nul_byte", [m.text("before\0after\n"), m.passed()]),
        ("after", [m.passed()]),
    ]
    return {n: m.Test(name, n, e, source) for n, (name, e) in enumerate(events)}


def mixed(check, source_dir, program):
    tests = mixed_tests(source_dir)
    # One worker runs every test, so it must go on after each exception.
    # Standard output a regular file: the workers write their lines in
    # large pieces there, ordered or not, and a test's lines stay together.
    for options, to_file in ((["-p", "1", "-o", "-u"], False), (["-p", "3", "-o"], False),
                             (["-p", "3", "-u", "-t", "s"], False), (["-p", "2", "-r"], False),
                             (["-p", "3", "-r"], True), (["-p", "3", "-o", "-r"], True)):
        argv = [program] + options
        result = run(argv, stdout_to_file=to_file)
        check_ok(check, " ".join(options) + (" > file" if to_file else ""), result)
        found = check_parallel(check, tests, argv, result)
        if "-r" in options:
            check.equal("%s: files left" % " ".join(options), "", " ".join(sorted(result.files)))
        else:
            p.check_logs(check, " ".join(options), result.files, found, int(options[1]),
                         ordered="-o" in options)
    # The sequential run gives the same verdicts and body lines.
    result = run([program, "-u"])
    check_ok(check, "-u", result)
    process = m.Process(colour=False)
    process.runner(len(tests), [tests[n] for n in sorted(tests)])
    check.equal("sequential run", process.text(), m.normalise(result.stdout, "ms"))


# ---- files that cannot be written ----

def in_removed_directory():
    """In the child: work in a directory that no longer exists."""
    os.mkdir("gone")
    os.chdir("gone")
    os.rmdir(os.path.join("..", "gone"))


def files_named_in(check, what, stderr, reason):
    """The files that the standard-error lines name, each with `reason`;
    lines that name no file may only say that the logs are kept."""
    named = []
    for line in stderr.splitlines():
        found = re.search(r"'([^']+)'.*: %s" % re.escape(reason), line)
        if found:
            named.append(found.group(1))
        else:
            check.true("%s: standard-error line names no file and %r: %r" % (what, reason, line),
                       "kept" in line)
    return named


def expected_log_names(workers, thread_ids):
    return ["log_thread_%d_id_%d" % (slot, thread_ids.get(slot, -1)) for slot in range(workers)]


def removed_cwd(check, source_dir, program):
    tests = mixed_tests(source_dir)
    for options, save in ((["-p", "2", "-o", "-u"], None),
                          (["-p", "2", "-s", "merged", "-r", "-t", "ns"], "merged")):
        argv = [program] + options
        result = run(argv, preexec=in_removed_directory)
        result_what = "in a removed directory: " + " ".join(options)
        check_ok(check, result_what, result, stderr=None)
        found = check_parallel(check, tests, argv, result)
        named = files_named_in(check, result_what, result.stderr, os.strerror(2))
        logs = [n for n in named if n.startswith("log_")]
        check.equal("%s: logs named on standard error" % result_what,
                    "\n".join(sorted(expected_log_names(2, found.thread_ids))),
                    "\n".join(sorted(n for n in logs if not n.startswith("log_principal"))))
        check.true("%s: the main log is not named once: %r" % (result_what, logs),
                   len([n for n in logs if p.MAIN_LOG_NAME.fullmatch(n)]) == 1)
        check.equal("%s: save file named" % result_what, save or "",
                    " ".join(n for n in named if not n.startswith("log_")))


def save_is_directory(check, source_dir, program):
    check_unwritable_save(check, source_dir, program, "merged", os.strerror(21),
                          lambda d: os.mkdir(os.path.join(d, "merged")))


def save_file_full(check, source_dir, program):
    check_unwritable_save(check, source_dir, program, "/dev/full", os.strerror(28), None)


def check_unwritable_save(check, source_dir, program, save, reason, before):
    """A save file that cannot be written in full: said on standard error,
    standard output still complete, and -r keeps the logs."""
    tests = mixed_tests(source_dir)
    argv = [program, "-p", "2", "-u", "-s", save, "-r"]
    result = run(argv, setup=before)
    what = " ".join(argv[1:])
    check_ok(check, what, result, stderr=None)
    check.equal("%s: files named on standard error" % what, save,
                " ".join(files_named_in(check, what, result.stderr, reason)))
    found = check_parallel(check, tests, argv, result)
    if before is not None:
        check.true("%s: the directory is gone or not empty" % what,
                   result.files.pop(save, 0) is None)
    p.check_logs(check, what, result.files, found, 2, ordered=True)


FILE_SIZE_LIMIT = 700


def limit_file_size():
    """In the child: writes past FILE_SIZE_LIMIT bytes of a file fail."""
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_SIZE_LIMIT, FILE_SIZE_LIMIT))


def file_size_limit(check, source_dir, program):
    """Logs and a save file that can be opened but not written in full: each
    is named on standard error, standard output still holds every line,
    and -r keeps the logs, which hold what could be written."""
    tests = mixed_tests(source_dir)
    argv = [program, "-p", "2", "-u", "-s", "merged", "-r"]
    result = run(argv, preexec=limit_file_size)
    what = "under a file size limit: " + " ".join(argv[1:])
    check_ok(check, what, result, stderr=None)
    found = check_parallel(check, tests, argv, result)

    def size(text):
        return len(text.encode("utf-8", "surrogateescape"))

    def head(text):
        return text.encode("utf-8", "surrogateescape")[:FILE_SIZE_LIMIT].decode(
            "utf-8", "surrogateescape")
    main_log = [n for n in result.files if p.MAIN_LOG_NAME.fullmatch(n)] or ["<main log>"]
    logs = {"log_thread_%d_id_%d" % (s.slot, s.thread_id): s.text for s in found.workers}
    logs[main_log[0]] = found.main.text if found.main else ""
    too_long = sorted(name for name, text in logs.items() if size(text) > FILE_SIZE_LIMIT)
    check.true("%s: no log is long enough to fail" % what, too_long != [])
    check.equal("%s: files named on standard error" % what, "\n".join(sorted(too_long + ["merged"])),
                "\n".join(sorted(files_named_in(check, what, result.stderr,
                                                 os.strerror(errno.EFBIG)))))
    check.equal("%s: what the save file holds" % what, head(found.merged),
                result.files.pop("merged", "<no save file>"))
    for name, text in sorted(logs.items()):
        check.equal("%s: log %s" % (what, name), head(text), result.files.get(name, "<none>"))


# ---- a thread that owns no slot ----

def foreign_thread(check, source_dir, program):
    source = "tests/fixtures/parallel/foreign_thread.cpp"
    tests = {0: m.Test("starts_a_thread", 0, [m.passed()], source),
             1: m.Test("after", 1, [m.passed()], source)}
    argv = [program, "-p", "2", "-o", "-u"]
    result = run(argv)
    # The thread's slot is looked up silently: standard error stays empty.
    check_ok(check, "-p 2 -o -u", result)
    found = check_parallel(check, tests, argv, result,
                           outside=["printed by a thread outside the run\n"])
    p.check_logs(check, "-p 2 -o -u", result.files, found, 2, ordered=True)


def exit_in_body(check, source_dir, program):
    # One worker, so the order of the lines is known; standard output is a
    # pipe, where each worker's lines are buffered by the framework.
    # A body that exits ends the program with the run's threads as they are:
    # a worker that has finished and is not yet joined is no fault here, so
    # a thread sanitizer build is told not to turn it into its own status.
    env = dict(os.environ)
    env["TSAN_OPTIONS"] = (env.get("TSAN_OPTIONS", "") + ":report_thread_leaks=0").lstrip(":")
    for argv in ([program, "-p", "1", "-u"], [program, "-p", "2", "-u"]):
        what = " ".join(argv[1:])
        result = run(argv, env=env)
        check.true("%s: exit status %s, expected 3; standard error:\n%s"
                   % (what, result.status, result.stderr), result.status == 3)
        out = result.stdout
        for line in ("printed by the first test\n", "printed just before exit\n"):
            check.true("%s: %r missing from standard output:\n%s" % (what, line, out), line in out)
        if argv[2] == "1":
            check.true("%s: lines out of order:\n%s" % (what, out),
                       out.find("====== RUN TEST(exits)") < out.find("printed just before exit"))


# ---- no test, the bar's width ----

def no_test(check, source_dir, program):
    for options in (["-p", "2", "-o", "-u"], ["-p", "2"]):
        argv = [program] + options
        result = run(argv)
        check_ok(check, " ".join(options), result)
        found = check_parallel(check, {}, argv, result)
        p.check_logs(check, " ".join(options), result.files, found, 2, ordered="-o" in options)


# Worked by hand for 3 tests: 4, 7 and 10 cells of 10; none of 0.
BARS = {
    "-w": ("10", {0: "[####      |33%, test N\u00b0 0/2]",
                  1: "[#######   |66%, test N\u00b0 1/2]",
                  2: "[##########|100%, test N\u00b0 2/2]"}),
    "-w=": ("0", {0: "[|33%, test N\u00b0 0/2]",
                  1: "[|66%, test N\u00b0 1/2]",
                  2: "[|100%, test N\u00b0 2/2]"}),
}


def bar_width(check, source_dir, program):
    source = "tests/fixtures/parallel/slow_three.cpp"
    tests = {n: m.Test(name, n, [], source) for n, name in enumerate(["first", "second", "third"])}
    for flag, (value, drawings) in BARS.items():
        width = int(value)
        for b, drawn in drawings.items():
            assert p.expected_bar_pass(b, 3, width) == drawn, (flag, b)
        options = ["-p", "1", "-o", "-u"] + ([flag, value] if flag == "-w" else [flag + value])
        argv = [program] + options
        result = run(argv)
        check_ok(check, " ".join(options), result)
        found = check_parallel(check, tests, argv, result, width=width)
        # Each test waits long enough for the bar to show the next one.
        check.true("%s: numbers shown %r" % (" ".join(options), found.shown),
                   found.shown[-3:] == [1, 2, 2])


# ---- a sequential run after a parallel one ----

def then_sequential(check, source_dir, program):
    source = "tests/fixtures/parallel/then_sequential.cpp"
    line = line_of(source_dir, source, "EXPECT_FALSE(1)")
    tests = {0: m.Test("passes", 0, [m.passed()], source),
             1: m.Test("fails", 1, [m.truth_failure(line, "1", "true", "false")], source)}
    argv = [program, "-p", "2", "-o", "-u", "-s", "saved"]
    result = run(argv)
    check_ok(check, " ".join(argv[1:]), result)
    sequential = result.stdout.find("========== Running 2 tests.\n")
    if not check.true("no sequential run after the parallel one", sequential > 0):
        return
    whole, result.stdout = result.stdout, result.stdout[:sequential]
    found = check_parallel(check, tests, argv, result)
    check.equal("the save file against the parallel run's merged logs", found.merged,
                result.files.pop("saved", "<no save file>"))
    p.check_logs(check, " ".join(argv[1:]), result.files, found, 2, ordered=True)
    # The counters and the failed list go on from the parallel run.
    process = m.Process(colour=False)
    process.pass_global, process.fail_global, process.failed = 1, 1, [tests[1].label]
    process.runner(2, [tests[0], tests[1]])
    check.equal("the sequential run after the parallel one", process.text(),
                m.normalise(whole[sequential:], "ms"))


# ---- threads that cannot be started ----

def threads_not_started(check, source_dir, program):
    """The fixture runs under address-space limits from too small to start
    one thread up to enough for all: whichever threads start, every test
    runs once and the summaries add up."""
    tests = mixed_tests(source_dir)
    workers = 6
    argv = [program, "-p", str(workers), "-o", "-u", "-r"]
    # One malloc arena, so that each thread costs only its stack.
    env = dict(os.environ, GLIBC_TUNABLES="glibc.malloc.arena_max=1")
    reason = os.strerror(11)
    seen = set()
    for megabytes in range(4, 100, 2):
        limit = megabytes << 20

        def limit_memory(limit=limit):
            # Thread stacks take the stack limit's size: make it the usual 8 MiB.
            _, hard = resource.getrlimit(resource.RLIMIT_STACK)
            stack = 8 << 20 if hard == resource.RLIM_INFINITY else min(8 << 20, hard)
            resource.setrlimit(resource.RLIMIT_STACK, (stack, hard))
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        what = "under %d MiB" % megabytes
        try:
            result = run(argv, env=env, preexec=limit_memory, timeout=20)
        except (OSError, subprocess.SubprocessError):
            continue  # too little to start the program at all
        if result.status != 0 and result.stdout == "" and "loading shared libraries" in result.stderr:
            continue
        # Too little for the run table, before the run starts: the program
        # could not start either (where that limit lies moves with the
        # program's size).
        if result.status != 0 and result.stdout == "" and "std::bad_alloc" in result.stderr:
            continue
        # Or too little to make that exception itself: the C++ runtime ends
        # the program before it prints anything.
        if result.status != 0 and result.stdout == "" and "terminate called" in result.stderr:
            continue
        if not check_ok(check, what, result, stderr=None) and result.status is None:
            break
        bar = True
        slots = list(range(workers))
        for line in result.stderr.splitlines():
            worker = re.match(r"test_t: cannot start worker thread (\d+): ", line)
            if "progress bar" in line:
                bar = False
            elif worker:
                started = int(worker.group(1))
                slots = list(range(started)) if started > 0 else [0]
                seen.add("no worker" if started == 0 else "some workers")
            check.true("%s: %r does not say why (%s)" % (what, line, reason), reason in line)
        if not bar:
            seen.add("no bar")
        check_parallel(check, tests, argv, result, slots=slots, bar=bar)
        check.equal("%s: files left with -r" % what, "", " ".join(sorted(result.files)))
    check.equal("outcomes seen", "no bar, no worker, some workers", ", ".join(sorted(seen)))


# ---- values whose tables or bar arithmetic do not fit ----

INVALID = [
    ["-p", "1000000000000"],
    ["-p=1000000000000", "-o"],
    ["-p", "99999999999999999999"],
    ["-w", "1000000000000000000", "-p", "2", "-o"],
    ["--width=1000000000000000000"],
]


def invalid_values(check, source_dir, program):
    # A sanitizer's allocator would end the program at a size this large,
    # where the standard one says no.
    env = dict(os.environ)
    for name in ("TSAN_OPTIONS", "ASAN_OPTIONS"):
        env[name] = (env.get(name, "") + " allocator_may_return_null=1").strip()
    for options in INVALID:
        result = run([program] + options, env=env)
        check_ok(check, " ".join(options), result)
        check.equal("%s: standard output" % " ".join(options),
                    m.usage_text(program, invalid=True), result.stdout)
        check.equal("%s: files written" % " ".join(options), "", " ".join(sorted(result.files)))
        # Refused as the run starts, it is an invalid value, not a body that
        # ended the program: status 2 under -e, the usage text once.
        result = run([program] + options + ["-e"], env=env)
        check.equal("%s -e: exit status" % " ".join(options), 2, result.status)
        check.equal("%s -e: standard output" % " ".join(options),
                    m.usage_text(program, invalid=True), result.stdout)


# ---- many lines, in pieces far beyond a pipe's atomic write ----

def bulk(check, source_dir, program):
    """40 tests of 150 lines each, some longer than PIPE_BUF, on 3 workers
    that share standard output (a regular file, then a pipe): every line
    arrives whole, once, and in its test's order."""
    expected = {}
    for test in range(40):
        for k in range(150):
            length = 4000 + 160 * (k % 26) if k % 25 == 24 else 20 + (k * 37) % 200
            expected.setdefault(test, []).append("bulk %d line %d %s" % (test, k, "x" * length))
    for options, to_file in ((["-p", "3", "-u", "-r"], True), (["-p", "3", "-u", "-r"], False)):
        what = " ".join(options) + (" > file" if to_file else " | pipe")
        result = run([program] + options, stdout_to_file=to_file)
        check_ok(check, what, result)
        seen = {}
        for line in result.stdout.splitlines():
            if line.startswith("bulk "):
                test = int(line.split()[1])
                seen.setdefault(test, []).append(line)
            else:
                check.true("%s: a line that is neither a bulk line nor the report's: %.80r"
                           % (what, line), "bulk" not in line or line.startswith("="))
        for test in range(40):
            check.true("%s: test %d's lines whole and in order" % (what, test),
                       seen.get(test) == expected[test])
        check.equal("%s: files left" % what, "", " ".join(sorted(result.files)))


def spill(check, source_dir, program):
    """A slot whose lines pass the memory it keeps for them (the fixture's
    `checks` test prints 100000 pass lines, about 5 MB; `loud` 1.1 MB):
    the logs, the save file and standard output hold every line once, in
    order, as a slot that kept all in memory would give them: the save
    file is the logs one after the other, and standard output ends with it."""
    for options in (["-p", "2", "-u", "-s", "saved.txt"], ["-p", "2", "-u", "-s", "saved.txt", "-r"],
                    ["-p", "2", "-u", "-o"]):
        what = " ".join(options)
        result = run([program] + options, stdout_to_file=True, timeout=120)
        check_ok(check, what, result)
        logs = sorted((n for n in result.files if n.startswith("log_")),
                      key=lambda n: (n.startswith("log_principal"), n))
        merged = "".join(result.files[n] for n in logs)
        if "-r" in options:
            check.equal(what + ": files left", "saved.txt", " ".join(sorted(result.files)))
            merged = result.files.get("saved.txt", "")
        elif "-s" in options:
            check.true(what + ": the save file is the logs, in slot order",
                       result.files.get("saved.txt") == merged)
        check.true(what + ": standard output ends with the logs", result.stdout.endswith(merged))
        check.equal(what + ": pass lines of checks", "100000",
                    str(merged.count("---------- 1 test passed from TEST_checks____1 \n\n")))
        loud = "".join(chr(ord("a") + i % 26) for i in range(999)) + "\n"
        check.equal(what + ": lines of loud", "1100", str(merged.count(loud)))
        for label in ("loud): test N\u00b0 0|", "checks): test N\u00b0 1|"):
            start = merged.find("====== RUN TEST(" + label)
            done = merged.find("===== DONE", start)
            check.true("%s: %s from RUN to DONE in one piece" % (what, label), -1 < start < done)


def run_to_slow_reader(argv):
    """Runs argv in a new directory, its standard output a pipe set
    non-blocking (as a parent that shares it may leave it) and read more
    slowly than the program writes, so that writes find the pipe full."""
    with tempfile.TemporaryDirectory() as directory:
        read_end, write_end = os.pipe()
        fcntl.fcntl(write_end, fcntl.F_SETFL, fcntl.fcntl(write_end, fcntl.F_GETFL) | os.O_NONBLOCK)
        with tempfile.TemporaryFile() as err_file:
            child = subprocess.Popen(argv, cwd=directory, stdout=write_end, stderr=err_file)
            os.close(write_end)
            stdout = p.read_slowly(read_end)
            status = child.wait(timeout=60)
            err_file.seek(0)
            stderr = err_file.read()
        files = {}
        for name in os.listdir(directory):
            with open(os.path.join(directory, name), "rb") as f:
                files[name] = f.read().decode("utf-8", "surrogateescape")
    return Result(status, stdout, stderr, files)


def slow_reader(check, source_dir, program):
    """The merged report to a non-blocking pipe that its reader empties
    slowly: the merge waits for room instead of losing the rest. With one
    worker (whose 5 MB pass the memory a slot keeps, so that the merge reads
    most of them back from its log) the text is that of a run to a regular
    file, the bar aside; the save file holds the same bytes."""
    for options in (["-p", "1", "-u", "-o", "-r"], ["-p", "1", "-u", "-s", "saved.txt", "-r"],
                    ["-p", "2", "-u", "-o", "-r"]):
        what = " ".join(options) + " | slow non-blocking pipe"
        result = run_to_slow_reader([program] + options)
        check_ok(check, what, result)
        check.equal(what + ": pass lines of checks", "100000",
                    str(result.stdout.count("---------- 1 test passed from TEST_checks____1 \n\n")))
        if "-s" in options:
            saved = result.files.get("saved.txt", "")
            check.true(what + ": standard output ends with the save file",
                       len(saved) > 5000000 and result.stdout.endswith(saved))
        if options[1] != "1":
            continue
        to_file = run([program] + options, stdout_to_file=True, timeout=120)
        check_ok(check, what + ": to a file", to_file)

        def text(out):
            return "\n".join(line for line in p.normalise(out, "ms").split("\n")
                             if "%, test N" not in line)

        check.true(what + ": the text of a run to a file", text(result.stdout) == text(to_file.stdout))


CASES = {f.__name__: f for f in (mixed, bulk, spill, slow_reader, removed_cwd, save_is_directory, save_file_full,
                                 file_size_limit,
                                 foreign_thread, no_test, bar_width, then_sequential,
                                 threads_not_started, invalid_values, exit_in_body)}


def main():
    source_dir, case, program = sys.argv[1:4]
    check = m.Checker()
    CASES[case](check, source_dir, program)
    check.finish()


if __name__ == "__main__":
    main()
