"""Runs of a program that prints a few MB, its standard output and standard
error each a pipe set non-blocking (as a parent that shares them may leave
them) and read more slowly than the program writes: every byte arrives, as
in a run to regular files.

Usage: check_slow_reader.py PROGRAM
"""

import fcntl
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading

import parallel_report as p

m = p.m

# name, options, extra environment, whether the lines' order may vary,
# whether standard output and error are sockets (which cannot be opened
# anew as a blocking file of their own, so each write waits for room).
# std::cout is printed only in runs without workers: under -p its lines mix
# with the other worker's printf in any run. "-j /dev/stdout" is compared,
# line for line in any order, with a run that writes the report to a file
# and JUnit to "junit.xml". The merge of -o has a table of its own
# (e2e_parallel_slow_reader).
COUT = {"LOUD_COUT": "1"}
# Under -p a body's printf that stdio hands out in blocks can be cut by
# another worker's lines, in a run to files as well: those runs print line
# by line.
LINES = {"LOUD_LINE_BUFFERED": "1"}
CASES = [
    ("sequential", [], COUT, False, False),
    ("quiet", ["-q"], COUT, False, False),
    ("tap", ["--tap"], COUT, False, False),
    ("sequential to a socket", [], COUT, False, True),
    ("tap to a socket", ["--tap"], COUT, False, True),
    ("unordered to a socket", ["-p", "2"], LINES, True, True),
    ("isolated crash to a socket", ["--isolate"], dict(COUT, LOUD_CRASH="1"), False, True),
    ("unordered", ["-p", "2"], LINES, True, False),
    ("isolated", ["--isolate"], COUT, False, False),
    ("isolated crash", ["--isolate"], dict(COUT, LOUD_CRASH="1"), False, False),
    ("isolated on workers", ["-p", "2", "--isolate"], LINES, True, False),
    ("junit to standard output", ["-j", "/dev/stdout"], COUT, True, False),
]


def run_to_slow_readers(argv, env, output_socket=False):
    """Standard output and standard error each a non-blocking pipe (or
    socket), read slowly."""
    if output_socket:
        ends = [tuple(os.dup(end.fileno()) for end in socket.socketpair()) for _ in range(2)]
    else:
        ends = [os.pipe(), os.pipe()]
    for _, write_end in ends:
        fcntl.fcntl(write_end, fcntl.F_SETFL, fcntl.fcntl(write_end, fcntl.F_GETFL) | os.O_NONBLOCK)
    with tempfile.TemporaryDirectory() as directory:
        child = subprocess.Popen(argv, cwd=directory, env=env, stdout=ends[0][1], stderr=ends[1][1])
        readers, texts = [], [b"", b""]
        for i, (read_end, write_end) in enumerate(ends):
            os.close(write_end)

            def read(i=i, fd=read_end):
                texts[i] = p.read_slowly(fd)
            readers.append(threading.Thread(target=read))
            readers[-1].start()
        status = child.wait(timeout=100)
        for reader in readers:
            reader.join(timeout=100)
    return status, texts[0], texts[1]


def run_to_files(argv, env):
    """Standard output and standard error regular files; standard output
    followed by junit.xml when the run wrote one."""
    if "/dev/stdout" in argv:
        argv = [a if a != "/dev/stdout" else "junit.xml" for a in argv]
    with tempfile.TemporaryDirectory() as directory, tempfile.TemporaryFile() as out, \
            tempfile.TemporaryFile() as err:
        status = subprocess.run(argv, cwd=directory, env=env, stdout=out, stderr=err, timeout=100).returncode
        out.seek(0)
        err.seek(0)
        out_text = out.read()
        junit = os.path.join(directory, "junit.xml")
        if os.path.exists(junit):
            with open(junit, "rb") as f:
                out_text += f.read()
        return status, out_text, err.read()


PROCESS_ID = re.compile(r"\b(pid|process) \d+")
XML_TIMES = re.compile(r'\b(time|timestamp|hostname)="[^"]*"')
# Which worker ran a test, and how many each ran, change from run to run.
WORKER = re.compile(r"thread\[\d+\]")
WORKER_COUNT = re.compile(r"\d+ tests (ran|passed|failed) on")


def text(raw, any_order):
    """Durations masked and the progress bar's lines left out; in any
    order, the workers masked too."""
    masked = p.normalise(raw.decode("utf-8", "surrogateescape"), "ms")
    masked = XML_TIMES.sub(r'\1="T"', PROCESS_ID.sub(r"\1 N", masked))
    if any_order:
        masked = WORKER_COUNT.sub(r"N tests \1 on", WORKER.sub("thread[K]", masked))
    lines = [line for line in masked.split("\n") if "%, test N" not in line]
    return "\n".join(sorted(lines) if any_order else lines)


def main():
    program = sys.argv[1]
    check = m.Checker()
    for name, options, extra, any_order, output_socket in CASES:
        env = dict(os.environ, **extra)
        argv = [program] + options
        status, out, err = run_to_slow_readers(argv, env, output_socket)
        expected_status, expected_out, expected_err = run_to_files(argv, env)
        check.equal(name + ": exit status", str(expected_status), str(status))
        check.true(name + ": more than 1 MB on standard output (%d bytes)" % len(out), len(out) > 1000000)
        check.true(name + ": standard output whole (%d bytes, %d to a file)" % (len(out), len(expected_out)),
                   text(out, any_order) == text(expected_out, any_order))
        check.equal(name + ": standard error", text(expected_err, any_order), text(err, any_order))
    check.finish()


if __name__ == "__main__":
    main()
