"""Misuse of the fixture and table forms is a compile-time error whose
message says what is wrong, with each compiler found (gcc, clang; g++,
clang++). A correct use of the same forms compiles without a warning.

Usage: check_misuse.py SOURCE_DIR
"""

import os
import shutil
import subprocess
import sys
import tempfile

HEAD = '#include "test_t.h"\n'
CASES = [
    # (language, what, source, text the message must hold; None: compiles cleanly)
    ("c", "correct use", HEAD + "struct db { int rows; };\nFIXTURE_SETUP(db) { self->rows = 1; }\n"
     "TEST_F(db, x) { EXPECT_EQ(self->rows, 1); }\n"
     "static const int rows[] = {1, 2};\nTEST_TABLE(t, rows) { EXPECT_GT(*row, 0); }\n"
     "TEST_TABLE_F(db, u, rows) { EXPECT_GT(*row, self->rows - 1); }\n", None),
    ("c", "fixture tag naming no struct",
     HEAD + "typedef struct { int rows; } db;\nTEST_F(db, x) {}\n",
     "fixture_tag_must_name_a_defined_struct"),
    ("c", "table over a pointer",
     HEAD + "static const int all[] = {1, 2};\nstatic const int *rows = all;\n"
     "TEST_TABLE(t, rows) {}\n", "TEST_TABLE needs an array, not a pointer: rows"),
    ("c", "empty table", HEAD + "static const int rows[0];\nTEST_TABLE(t, rows) {}\n",
     "TEST_TABLE needs at least one row, and this array is empty: rows"),
    ("cpp", "correct use", HEAD + "struct db { int rows; };\nFIXTURE_SETUP(db) { self->rows = 1; }\n"
     "TEST_F(db, x) { EXPECT_EQ(self->rows, 1); }\n"
     "static const int rows[] = {1, 2};\nTEST_TABLE(t, rows) { EXPECT_GT(*row, 0); }\n"
     "TEST_TABLE_F(db, u, rows) { EXPECT_GT(*row, self->rows - 1); }\n", None),
    ("cpp", "fixture tag naming no struct", HEAD + "typedef int db;\nTEST_F(db, x) {}\n",
     "the fixture tag must name a struct type: db"),
    ("cpp", "table over a pointer",
     HEAD + "static const int all[] = {1, 2};\nstatic const int *rows = all;\n"
     "TEST_TABLE(t, rows) {}\n", "TEST_TABLE needs an array, not a pointer: rows"),
]
COMPILERS = {"c": [("gcc", "-std=c11"), ("clang", "-std=c11")],
             "cpp": [("g++", "-std=c++17"), ("clang++", "-std=c++17")]}


def main():
    include = os.path.join(sys.argv[1], "include", "test_t")
    failures = []
    tried = 0
    with tempfile.TemporaryDirectory() as work:
        for language, what, source, wanted in CASES:
            path = os.path.join(work, "case." + language)
            with open(path, "w") as f:
                f.write(source)
            for compiler, standard in COMPILERS[language]:
                if shutil.which(compiler) is None:
                    continue
                tried += 1
                result = subprocess.run(
                    [compiler, standard, "-Wall", "-Wextra", "-pedantic", "-fsyntax-only",
                     "-I", include, path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                out = result.stdout.decode("utf-8", "replace")
                name = "%s, %s" % (compiler, what)
                if wanted is None:
                    if result.returncode != 0 or out:
                        failures.append("%s: does not compile cleanly:\n%s" % (name, out))
                elif result.returncode == 0:
                    failures.append("%s: compiles" % name)
                elif wanted not in out:
                    failures.append("%s: the message lacks %r:\n%s" % (name, wanted, out))
    if tried == 0:
        failures.append("no compiler found")
    for failure in failures:
        print("FAIL:", failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print("all checks passed (%d compilations)" % tried)


if __name__ == "__main__":
    main()
