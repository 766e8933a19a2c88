"""A generic form with operands of a type that has no text does not compile,
and every error says which types the forms take (in C++, a class without
the form's operator); the types with a text
(the tags, long long, unsigned long long, enumerations, pointers in EQ and
NE, std::string and std::string_view in C++) compile without a warning.
Pointers in an ordering form stop the build with a message of their own.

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
           "int, unsigned, long, unsigned long (size_t), long long, unsigned long long, float, "
           "double, long double, an enumeration, char * or const char * (text), std::string or "
           "std::string_view (text, C++), or for EXPECT_EQ and EXPECT_NE two pointers or a "
           "pointer and NULL")
# In C++ a class type compares with its own operator, if it has one.
VALUES_MESSAGE = ("EXPECT_EQ and the other generic forms compare operands of a class type with "
                  "the form's operator (==, !=, <, <=, >, >=), which these operands do not have")
ORDER_MESSAGE = ("EXPECT_LT, EXPECT_LE, EXPECT_GT and EXPECT_GE take no pointers; EXPECT_EQ and "
                 "EXPECT_NE compare their addresses")

ACCEPTED = ["long", "unsigned char", "const char *", "double", "long long",
            "unsigned long long", "enum colour"]
# Compared by address: EQ and NE only.
POINTERS = ["int *", "const int *", "unsigned char *", "struct pair *"]
REFUSED = ["struct pair"]
STANDARD = {"c": "-std=c11", "c++": "-std=c++17"}
ACCEPTED_BY_LANGUAGE = {"c": ["_Bool"],
                        "c++": ["bool", "std::string", "std::string_view", "shade"]}
REFUSED_BY_LANGUAGE = {"c": [], "c++": []}


def main():
    compiler, language, source = sys.argv[1:4]
    includes = sys.argv[4:]
    name = os.path.basename(source)
    directory = os.path.dirname(source)
    lines = [line_of(directory, name, form) for form in ("EXPECT_EQ(", "ASSERT_LT(")]
    check = m.Checker()

    def compile_with(operand, *defines):
        with tempfile.TemporaryDirectory() as work:
            result = subprocess.run(
                [compiler, "-x", language, STANDARD[language], "-Wall", "-Wextra",
                 "-DOPERAND=" + operand] + list(defines) + includes +
                ["-c", source, "-o", os.path.join(work, "untagged.o")],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        return result.returncode, result.stderr.decode("utf-8", "replace")

    for operand in ACCEPTED + ACCEPTED_BY_LANGUAGE[language]:
        status, err = compile_with(operand)
        check.true("%s: compiler status %d, expected 0" % (operand, status), status == 0)
        check.equal(operand + ": compiler messages", "", err)

    for operand in POINTERS:
        status, err = compile_with(operand, "-DEQUALITY_ONLY")
        check.true("%s in EQ and NE: compiler status %d, expected 0" % (operand, status),
                   status == 0)
        check.equal(operand + " in EQ and NE: compiler messages", "", err)
        status, err = compile_with(operand)
        check.true("%s in LT: compiled, expected an error" % operand, status != 0)
        errors = [line for line in err.splitlines() if "error:" in line]
        check.true("%s in LT: %d errors, expected one" % (operand, len(errors)), len(errors) == 1)
        check.true("%s in LT: an error without the message: %r" % (operand, errors),
                   all(ORDER_MESSAGE in line for line in errors))
        check.true("%s in LT: the message does not point at %s:%d" % (operand, name, lines[1]),
                   "%s:%d:" % (name, lines[1]) in err)

    for operand in REFUSED + REFUSED_BY_LANGUAGE[language]:
        status, err = compile_with(operand)
        check.true("%s: compiled, expected an error" % operand, status != 0)
        errors = [line for line in err.splitlines() if "error:" in line]
        check.true("%s: %d errors, expected one per form" % (operand, len(errors)),
                   len(errors) == len(lines))
        message = VALUES_MESSAGE if language == "c++" else MESSAGE
        for line in errors:
            check.true("%s: an error without the message: %s" % (operand, line), message in line)
        for number in lines:
            check.true("%s: the messages do not point at %s:%d" % (operand, name, number),
                       "%s:%d:" % (name, number) in err)
    check.finish()


if __name__ == "__main__":
    main()
