#!/usr/bin/env python3
"""Times the whole-program benchmarks and prints each figure and the ratios.

  run_benchmarks.py [--runs N] [BENCH_DIR]

BENCH_DIR holds bench_checks, bench_spin and bench_empty (default: build/bench
of this tree; build them with `cmake --build build --target bench_programs`).
This script builds nothing. The variants of one benchmark are timed in one
invocation of hyperfine when it is installed, otherwise with /usr/bin/time,
so that their ratios come from the same conditions. Every run writes its
report to a file (standard output not a terminal, as in CI) in a scratch
working directory, which also takes the logs of ordered runs; each report is
checked for its summary line, so that a broken run is not timed as a fast one.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

# name, program, tests it registers, tests that pass, variants (label, arguments)
BENCHMARKS = [
    ("checks", "bench_checks", 1000, 1000, [("sequential", []), ("-u", ["-u"]),
                                            ("-p 2 -o -r", ["-p", "2", "-o", "-r"]),
                                            ("test_t_main", ["--ready"]),
                                            ("test_t_main -v", ["--ready", "-v"])]),
    ("spin", "bench_spin", 40, 40, [("sequential", []), ("-p 2", ["-p", "2"]),
                                    ("-p 2 -o", ["-p", "2", "-o"])]),
    ("loop", "bench_loop", 1, 1, [("run_all_tests_args", []), ("test_t_main", ["--ready"]),
                                  ("test_t_main -v", ["--ready", "-v"])]),
    ("empty", "bench_empty", 20000, 20000, [("sequential", []), ("-p 2", ["-p", "2"])]),
    # Pinned to one processor, as the failed-list target is stated.
    ("passing", "bench_passing", 40000, 40000, [("pinned", ["taskset", "-c", "0"])]),
    ("failing", "bench_failing", 40000, 0, [("pinned", ["taskset", "-c", "0"])]),
]


def shell_command(program, args, out):
    # "--gtest" stands for GoogleTest's program of the same workload.
    if args == ["--gtest"]:
        return " ".join([os.path.join(os.path.dirname(program), "bench_gtest_checks"), ">", out])
    # A leading "taskset -c N" wraps the program instead of following it.
    if args[:1] == ["taskset"]:
        return " ".join([*args, program, ">", out])
    return " ".join([program, *args, ">", out])


def time_with_hyperfine(commands, runs, scratch):
    export = os.path.join(scratch, "hyperfine.json")
    argv = ["hyperfine", "--style", "none", "--warmup", "1", "--runs", str(runs),
            "--export-json", export]
    for label, command in commands:
        argv += ["--command-name", label, command]
    subprocess.run(argv, cwd=scratch, check=True)
    with open(export, encoding="utf-8") as f:
        return [r["times"] for r in json.load(f)["results"]]


def time_with_usr_bin_time(commands, runs, scratch):
    # Rounds of every variant in turn, so that a busy spell hits them alike.
    times = [[] for _ in commands]
    for _ in range(runs):
        for i, (_, command) in enumerate(commands):
            spent = os.path.join(scratch, "time.txt")
            subprocess.run(["/usr/bin/time", "-f", "%e", "-o", spent, "sh", "-c", command],
                           cwd=scratch, check=True)
            with open(spent, encoding="utf-8") as f:
                times[i].append(float(f.read().split()[-1]))
    return times


def check_report(path, tests, passed):
    with open(path, "rb") as f:
        text = f.read().decode("utf-8", "replace")
    summary = f"===== PASS\033[0m {passed} tests\n"
    if summary not in text and f"===== PASS {passed} tests\n" not in text:
        sys.exit(f"run_benchmarks: {path} has no summary of {passed} passed tests of {tests}")
    return len(text.encode("utf-8"))


def met_text(met):
    return "met" if met else "MISSED"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3, help="timed runs per variant")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("bench_dir", nargs="?",
                        default=os.path.join(os.path.dirname(here), "build", "bench"))
    options = parser.parse_args()
    bench_dir = os.path.abspath(options.bench_dir)

    # GoogleTest's program of the checks workload, when built (target bench_gtest).
    gtest = os.path.join(bench_dir, "bench_gtest_checks")
    benchmarks = list(BENCHMARKS)
    if os.access(gtest, os.X_OK):
        benchmarks[0] = benchmarks[0][:4] + ([("gtest", ["--gtest"])] + benchmarks[0][4],)
    missing = [p for _, p, _, _, _ in BENCHMARKS if not os.access(os.path.join(bench_dir, p), os.X_OK)]
    if missing:
        sys.exit(f"run_benchmarks: not built in {bench_dir}: {', '.join(missing)} "
                 "(cmake --build build --target bench_programs)")
    hyperfine = shutil.which("hyperfine") is not None
    if not hyperfine and not os.access("/usr/bin/time", os.X_OK):
        sys.exit("run_benchmarks: needs hyperfine or /usr/bin/time")
    timer = time_with_hyperfine if hyperfine else time_with_usr_bin_time

    print(f"timer: {'hyperfine' if hyperfine else '/usr/bin/time'}, {options.runs} runs per variant, "
          f"{os.cpu_count()} processors visible, load average {os.getloadavg()[0]:.2f}")
    means = {}
    with tempfile.TemporaryDirectory(prefix="test_t_bench_") as scratch:
        for name, program, tests, passed, variants in benchmarks:
            path = os.path.join(bench_dir, program)
            commands = [(f"{name} {label}",
                         shell_command(path, args, f"out_{name}_{i}.txt"))
                        for i, (label, args) in enumerate(variants)]
            times = timer(commands, options.runs, scratch)
            for i, ((label, command), runs) in enumerate(zip(commands, times)):
                if label.endswith(" gtest"):
                    size = os.path.getsize(os.path.join(scratch, f"out_{name}_{i}.txt"))
                else:
                    size = check_report(os.path.join(scratch, f"out_{name}_{i}.txt"), tests, passed)
                mean = statistics.mean(runs)
                spread = statistics.stdev(runs) if len(runs) > 1 else 0.0
                means[label] = mean
                print(f"{label:<20} mean {mean * 1000:9.1f} ms  sd {spread * 1000:7.1f} ms  "
                      f"min {min(runs) * 1000:9.1f} ms  ({size} bytes of report)")

    print()
    checks = means["checks sequential"]
    print(f"checks: 1000 tests x 100 passing checks to a file: {checks * 1000:.1f} ms "
          f"({checks * 1e9 / 100000:.0f} ns per check)")
    if "checks gtest" in means:
        for label in ("checks sequential", "checks -u", "checks -p 2 -o -r"):
            ratio = means[label] / means["checks gtest"]
            print(f"{label} / GoogleTest = {ratio:.2f}x (target <= 1.2x: {met_text(ratio <= 1.2)})")
    speedup_p2 = means["spin sequential"] / means["spin -p 2"]
    speedup_p2o = means["spin sequential"] / means["spin -p 2 -o"]
    slowdown = means["empty -p 2"] / means["empty sequential"]
    met = {True: "met", False: "MISSED"}
    print(f"spin: sequential / -p 2      = {speedup_p2:.2f}x faster")
    print(f"spin: sequential / -p 2 -o   = {speedup_p2o:.2f}x faster "
          f"(target >= 1.8x: {met[speedup_p2o >= 1.8]})")
    print(f"empty: -p 2 / sequential     = {slowdown:.2f}x the time "
          f"(target <= 1.2x: {met[slowdown <= 1.2]})")
    failing = means["failing pinned"] / means["passing pinned"]
    print(f"40000 failing / 40000 passing = {failing:.2f}x the time "
          f"(target <= 4x: {met[failing <= 4]})")


if __name__ == "__main__":
    main()
