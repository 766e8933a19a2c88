"""A generic form with operands of a type that has no tag does not compile,
and every error says which types the forms take; tagged types compile
without a warning.

Usage: check_untagged.py COMPILER LANGUAGE SOURCE INCLUDE_FLAGS...
LANGUAGE is c or c++; SOURCE declares its operands of type OPERAND, defined
on the command line.
"""

import os
import subprocess
import sys
import tempfile

from options_common import m, line_of

MESSAGE = ("EXPECT_EQ and the other generic forms take operands of type char, unsigned char, "
           "int, unsigned, long, unsigned long (size_t), float, double, long double, char * or "
           "const char *")

ACCEPTED = ["long", "unsigned char", "const char *", "double"]
REFUSED = ["long long", "unsigned long long", "int *", "struct pair"]
STANDARD = {"c": "-std=c11", "c++": "-std=c++17"}
ACCEPTED_BY_LANGUAGE = {"c": ["_Bool"], "c++": ["bool"]}
REFUSED_BY_LANGUAGE = {"c": [], "c++": ["std::string"]}


def main():
    compiler, language, source = sys.argv[1:4]
    includes = sys.argv[4:]
    name = os.path.basename(source)
    directory = os.path.dirname(source)
    lines = [line_of(directory, name, form) for form in ("EXPECT_EQ(", "ASSERT_LT(")]
    check = m.Checker()

    def compile_with(operand):
        with tempfile.TemporaryDirectory() as work:
            result = subprocess.run(
                [compiler, "-x", language, STANDARD[language], "-Wall", "-Wextra", "-DOPERAND=" + operand] + includes +
                ["-c", source, "-o", os.path.join(work, "untagged.o")],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return result.returncode, result.stderr.decode("utf-8", "replace")

    for operand in ACCEPTED + ACCEPTED_BY_LANGUAGE[language]:
        status, err = compile_with(operand)
        check.true("%s: compiler status %d, expected 0" % (operand, status), status == 0)
        check.equal(operand + ": compiler messages", "", err)

    for operand in REFUSED + REFUSED_BY_LANGUAGE[language]:
        status, err = compile_with(operand)
        check.true("%s: compiled, expected an error" % operand, status != 0)
        errors = [line for line in err.splitlines() if "error:" in line]
        check.true("%s: %d errors, expected one per form" % (operand, len(errors)),
                   len(errors) == len(lines))
        for line in errors:
            check.true("%s: an error without the message: %s" % (operand, line), MESSAGE in line)
        for number in lines:
            check.true("%s: the messages do not point at %s:%d" % (operand, name, number),
                       "%s:%d:" % (name, number) in err)
    check.finish()


if __name__ == "__main__":
    main()
