#!/usr/bin/env python3
"""Peak memory of a run whose report is mostly pass lines, by option.

  memory.py [--limit MIB] [PROGRAM...]

PROGRAM (default: build/bench/bench_memory of this tree; build it with
`cmake --build build --target bench_memory`) is run with no option and
with each of -j FILE, -p 4 -o, -p 4 -o -r, -p 4 -s FILE, --isolate and
--tap, standard output to /dev/null, in a scratch working directory that
takes its logs (removed after each run). The figure of a run is the peak
resident size of every process of the run (the program and the children
it starts), as GNU time reports it (Debian's package time). Each run is checked for its summary line, so that a broken run is
not measured as a small one. With several programs, their figures stand
side by side (for instance the same suite built on two versions of the
framework). The rows marked "10^7 lines" run bench_report_lines from
each PROGRAM's directory (one test printing ten million report lines) with
-q, which holds a passing test's lines until its end, against the same
program with no option. The status is 1 when a run of the first program
exceeds its program's run without options by more than --limit MiB
(default 64).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT = os.path.join(HERE, "..", "build", "bench", "bench_memory")
TIME = "/usr/bin/time"  # GNU time (Debian: time)

VARIANTS = [
    ("no option", []),
    ("-j FILE", ["-j", "report.xml"]),
    ("-p 4 -o", ["-p", "4", "-o"]),
    ("-p 4 -o -r", ["-p", "4", "-o", "-r"]),
    ("-p 4 -s FILE", ["-p", "4", "-s", "saved.txt"]),
    ("--isolate", ["--isolate"]),
    ("--tap", ["--tap"]),
]
LINES = "bench_report_lines"
LINE_VARIANTS = [
    ("10^7 lines", []),
    ("  -q", ["-q"]),
    ("  -q -p 4", ["-q", "-p", "4"]),
    ("  -q --isolate", ["-q", "--isolate"]),
]

def measure(program, args, scratch):
    """(peak KiB, whether the run printed its summary) of one run. GNU
    time reports the peak of the program and of every child it reaped
    (wait4's usage of a process holds its reaped descendants' peak too);
    a forking Python would count its own size into the child's."""
    peak_file = os.path.join(scratch, "peak")
    # The report goes to a pipe read by tail, so that only its end is kept.
    reader = subprocess.Popen(["tail", "-c", "4096"], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE)
    subprocess.run([TIME, "-f", "%M", "-o", peak_file, program] + args, cwd=scratch,
                   stdout=reader.stdin, stderr=subprocess.DEVNULL, check=False)
    reader.stdin.close()
    text = reader.stdout.read().decode("utf-8", "replace")
    reader.wait()
    summary = "tests ran" in text or "1..500" in text
    return peak_and_clear(peak_file, scratch), summary


def peak_and_clear(peak_file, scratch):
    """The peak KiB that GNU time wrote to peak_file; scratch is emptied
    (the run's logs and files) for the next run."""
    with open(peak_file) as f:
        peak = int(f.read().split()[-1])
    for name in os.listdir(scratch):
        path = os.path.join(scratch, name)
        if os.path.isdir(path):
            shutil.rmtree(path)
        else:
            os.remove(path)
    return peak


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--limit", type=float, default=64.0)
    parser.add_argument("programs", nargs="*", default=[DEFAULT])
    options = parser.parse_args()
    names = options.programs
    programs = [os.path.abspath(p) for p in names]
    figures = {}
    with tempfile.TemporaryDirectory(prefix="test_t_memory_") as scratch:
        for label, args in VARIANTS:
            for program in programs:
                figures[label, program] = measure(program, args, scratch)
        for label, args in LINE_VARIANTS:
            for program in programs:
                lines = os.path.join(os.path.dirname(program), LINES)
                figures[label, program] = measure(lines, args, scratch)
    print("peak RSS of every process of the run, MiB (beyond the run with no option)")
    print("%-14s" % "" + "".join("%28s" % n[-27:] for n in names))
    failed = False
    for label, base_label in ([(v[0], "no option") for v in VARIANTS] +
                              [(v[0], LINE_VARIANTS[0][0]) for v in LINE_VARIANTS]):
        row = "%-14s" % label
        for k, program in enumerate(programs):
            peak, complete = figures[label, program]
            base = figures[base_label, program][0]
            extra = (peak - base) / 1024
            row += "%28s" % ("%.1f (%+.1f)%s" % (peak / 1024, extra, "" if complete else " !"))
            if k == 0 and (extra > options.limit or not complete):
                failed = True
        print(row)
    print("! marks a run that did not print its summary")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
