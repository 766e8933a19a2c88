#!/usr/bin/env python3
"""The manual's examples, compiled and run.

A fenced code block that follows `<!-- example: NAME -->` in README.md or a
page of docs/ is a whole program: it is written to NAME, compiled (C for .c,
C++ for .cpp) against the framework and, for each `<!-- output: NAME ARGS -->`
block, run with ARGS; what it prints must be the block's text, durations
masked. Every page of docs/ must be linked from the README, and every
relative link of the manual must name a file that exists.

usage: check_examples.py SOURCE_DIR CC CXX LIBRARY [FLAGS]

FLAGS: what every compile and link also takes (the sanitizers the library
was built with), in one argument.
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile

MARK = re.compile(r"<!--\s*(example|output):\s*(\S+)([^>]*?)\s*-->")
FENCE = re.compile(r"^```")
DURATION = re.compile(r"\(\d+(\.\d+)? (ms|s|ns)( total)?\)")
LINK = re.compile(r"\]\(([^)#\s]+)(#[^)]*)?\)")


def pages(source):
    found = [os.path.join(source, "README.md")]
    docs = os.path.join(source, "docs")
    if os.path.isdir(docs):
        found += sorted(os.path.join(docs, p) for p in os.listdir(docs) if p.endswith(".md"))
    return found


def blocks(path):
    """(kind, name, args, text, line) for each marked block of a page."""
    lines = open(path, encoding="utf-8").read().split("\n")
    out = []
    i = 0
    while i < len(lines):
        m = MARK.search(lines[i])
        if not m:
            i += 1
            continue
        start = i + 1
        while start < len(lines) and not FENCE.match(lines[start]):
            start += 1
        end = start + 1
        while end < len(lines) and not FENCE.match(lines[end]):
            end += 1
        if end >= len(lines):
            raise SystemExit(f"{path}:{i + 1}: a marked block has no closing fence")
        out.append((m.group(1), m.group(2), shlex.split(m.group(3)),
                    "\n".join(lines[start + 1:end]) + "\n", i + 1))
        i = end + 1
    return out


def mask(text):
    return DURATION.sub("(<duration>)", text)


def compile_example(work, name, text, cc, cxx, source, library, flags):
    path = os.path.join(work, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    exe = path + ".exe"
    compiler = [cxx, "-std=c++17"] if name.endswith(".cpp") else [cc, "-std=c11"]
    link = [library, "-lpthread", "-lm"]
    if library.endswith(".so"):
        link.append("-Wl,-rpath," + os.path.dirname(library))
    else:
        link.append("-lstdc++")
    cmd = compiler + flags + ["-Wall", "-Wextra", "-Werror", "-I" + os.path.join(source, "include"),
                              path, "-o", exe] + link
    done = subprocess.run(cmd, capture_output=True, text=True)
    if done.returncode != 0:
        return None, done.stderr
    return exe, ""


def main():
    source, cc, cxx, library = sys.argv[1:5]
    flags = shlex.split(sys.argv[5]) if len(sys.argv) > 5 else []
    failures = []
    readme = open(os.path.join(source, "README.md"), encoding="utf-8").read()
    examples = {}
    with tempfile.TemporaryDirectory() as work:
        for page in pages(source):
            rel = os.path.relpath(page, source)
            text = open(page, encoding="utf-8").read()
            if rel != "README.md" and rel.replace(os.sep, "/") not in readme:
                failures.append(f"{rel}: not linked from README.md")
            for link, _ in LINK.findall(text):
                if "://" in link or link.startswith("mailto:"):
                    continue
                target = os.path.normpath(os.path.join(os.path.dirname(page), link))
                if not os.path.exists(target):
                    failures.append(f"{rel}: link to a missing file: {link}")
            for kind, name, args, body, line in blocks(page):
                where = f"{rel}:{line}"
                if kind == "example":
                    if name in examples:
                        failures.append(f"{where}: a second example named {name}")
                        continue
                    exe, err = compile_example(work, name, body, cc, cxx, source, library, flags)
                    if exe is None:
                        failures.append(f"{where}: {name} does not compile:\n{err}")
                    examples[name] = exe
                    continue
                if name not in examples:
                    failures.append(f"{where}: output of {name}, which no earlier block defines")
                    continue
                exe = examples[name]
                if exe is None:
                    continue
                env = dict(os.environ)
                for var in ("NO_COLOR", "TEST_TOTAL_SHARDS", "TEST_SHARD_INDEX",
                            "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "XML_OUTPUT_FILE",
                            "TESTBRIDGE_TEST_ONLY", "TEST_PREMATURE_EXIT_FILE",
                            "TEST_SHARD_STATUS_FILE"):
                    env.pop(var, None)
                done = subprocess.run([exe] + args, capture_output=True, text=True,
                                      cwd=work, env=env, timeout=60)
                if mask(done.stdout) != mask(body):
                    failures.append(f"{where}: {name} {' '.join(args)} printed\n"
                                    f"{done.stdout}\ninstead of\n{body}")
    for f in failures:
        print(f, file=sys.stderr)
    print(f"{len(examples)} examples compiled, {len(failures)} faults")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
