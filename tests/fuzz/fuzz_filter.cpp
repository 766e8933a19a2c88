// The --filter patterns over a few registered tests, against a plain
// model of the rule: globs (* and ?) or plain numbers separated by ':',
// those after the first '-' excluding; no positive pattern selects all.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "test_t.h"
#include "test_t_names.h"
#include "core/filter.h"
#include "core/run_table.h"

// The names are chosen to overlap: parse, parse_x1 and parse_x12 share prefixes, io_read is
// registered twice, and one name is a lone underscore.
TEST(io_read) {}
TEST(io_write) {}
TEST(net_connect) {}
TEST(net_slow_a) {}
TEST(parse_x1) {}
TEST(parse_x12) {}
TEST(parse) {}
TEST(io_read) {}
TEST(a1_2) {}
TEST(_) {}

namespace {

// Whole-text glob match by dynamic programming, a different method from
// the framework's backtracking one.
bool glob(const std::string &pattern, const std::string &text) {
    // row[j] says whether the pattern read so far matches exactly the first j characters of text;
    // an empty pattern matches only the empty prefix.
    std::vector<bool> row(text.size() + 1, false), next(text.size() + 1);
    row[0] = true;
    for (char p : pattern) {
        next.assign(text.size() + 1, false);
        if (p == '*') {
            bool any = false;
            // A star takes any run of characters, so every j from the first match on is set. For
            // io* on io_read, row[2] alone is set after io, and the star sets 2 to 7, hence a
            // match.
            for (size_t j = 0; j <= text.size(); ++j) next[j] = any = any || row[j];
        } else {
            // One character of text is used up, so next[0] stays false.
            for (size_t j = 0; j < text.size(); ++j)
                next[j + 1] = row[j] && (p == '?' || p == text[j]);
        }
        row.swap(next);
    }
    return row[text.size()];
}

std::vector<std::string> parts(const std::string &text) {
    std::vector<std::string> found;
    std::string part;
    // The added colon closes the last part. Empty parts are dropped: a::b gives a and b.
    for (char c : text + ":") {
        if (c != ':') {
            part += c;
        } else {
            if (!part.empty()) found.push_back(part);
            part.clear();
        }
    }
    return found;
}

bool any_match(const std::vector<std::string> &patterns, const std::string &name, int64_t number) {
    for (const std::string &pattern : patterns) {
        // An empty pattern would count as digits here, but parts() yields none. Digits are
        // compared as text with the test's number, so 07 does not select test 7.
        const bool digits = pattern.find_first_not_of("0123456789") == std::string::npos;
        if (digits ? pattern == std::to_string(number) : glob(pattern, name)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The patterns are one C string: what follows a NUL is not seen.
    const std::string patterns(reinterpret_cast<const char *>(data), size);
    const std::string seen = patterns.substr(0, patterns.find('\0'));
    // patterns lives until the return, past the last query of the filter below.
    test_t::set_filter(patterns.c_str());

    const size_t dash = seen.find('-');
    const std::vector<std::string> positive = parts(seen.substr(0, dash));
    // Only the first dash splits: a-b-c selects a and excludes b-c as one pattern.
    const std::vector<std::string> negative =
        dash == std::string::npos ? std::vector<std::string>{} : parts(seen.substr(dash + 1));
    uint64_t selected = 0;
    for (const func_node *node = f_beging; node != nullptr; node = node->next) {
        const std::string name = test_t::entry_of(node)->name;
        const int64_t number = extract_num__f(node->label);
        // Exclusion wins over selection, and without a positive pattern all are selected: -io*
        // leaves seven of the ten tests above.
        const bool expected = (positive.empty() || any_match(positive, name, number)) &&
                              !any_match(negative, name, number);
        if (test_t::is_selected(node) != expected) {
            fprintf(stderr, "fuzz_filter: %s %s by %s\n", node->label,
                    expected ? "not selected" : "selected", seen.c_str());
            abort();
        }
        selected += expected;
    }
    // The count is checked apart from the single verdicts, since count_selected is a second answer
    // to the same question.
    if (test_t::count_selected() != selected) {
        fprintf(stderr, "fuzz_filter: count %llu, expected %llu\n",
                static_cast<unsigned long long>(test_t::count_selected()),
                static_cast<unsigned long long>(selected));
        abort();
    }
    return 0;
}
