// The names of typed suites and the checks of TYPED_TEST_P's lists.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace testing {
namespace internal {

// Prefix "My", suite "FooTest" and type name "0" give My/FooTest/0; a null or empty prefix gives
// FooTest/0, with no leading slash.
std::string TypedSuiteName(const char *prefix, const char *suite, const std::string &type_name) {
    std::string name = prefix != nullptr && *prefix != '\0' ? std::string(prefix) + "/" : "";
    return name + suite + "/" + type_name;
}

// Splits at commas and drops all white space, so "A, B" gives A and B. The end of the text closes
// a name as a comma does, so an empty list gives one empty name.
std::vector<std::string> SplitTestNames(const char *names) {
    std::vector<std::string> split;
    std::string name;
    for (const char *c = names;; ++c) {
        if (*c == ',' || *c == '\0') {
            split.push_back(name);
            name.clear();
            if (*c == '\0') break;
        } else if (!isspace(static_cast<unsigned char>(*c))) {
            name += *c;
        }
    }
    return split;
}

bool TypedTestSuitePState::AddTestName(const char *file, int line, const char *, const char *test) {
    defined_.push_back(Defined{test, file, line});
    return true;
}

// When the test is unknown, file and line keep what the caller put in them.
void TypedTestSuitePState::PlaceOf(const std::string &test, const char *&file, int &line) const {
    for (const Defined &defined : defined_) {
        if (defined.name != test) continue;
        file = defined.file;
        line = defined.line;
        return;
    }
}

// A name listed but never defined stops the program before any test,
// as a missing body would otherwise run nothing under that name.
const char *TypedTestSuitePState::VerifyRegisteredTestNames(const char *suite, const char *file,
                                                            int line, const char *registered) {
    for (const std::string &name : SplitTestNames(registered)) {
        bool found = false;
        // Every listed name must match a definition added earlier through AddTestName, so the
        // definitions have to be recorded before this check runs.
        for (const Defined &defined : defined_) found = found || defined.name == name;
        if (!found) {
            fprintf(stderr, "%s:%d: test %s is listed in REGISTER_TYPED_TEST_SUITE_P(%s, ...) "
                            "but not defined with TYPED_TEST_P\n",
                    file, line, name.c_str(), suite);
            abort();
        }
    }
    // Hands back the caller's own pointer, unchanged.
    return registered;
}

}  // namespace internal
}  // namespace testing
