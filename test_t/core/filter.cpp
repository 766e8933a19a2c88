// Which registered tests a run takes: all of them, or those that the
// --filter patterns select.
#include <string>
#include <vector>

#include "core/filter.h"

#include "core/run_table.h"
#include "core/test_name.h"

namespace test_t {
namespace {

bool filtering = false;
// Heap-held, so that nothing needs constructing before main.
std::vector<std::string> &positive = *new std::vector<std::string>;
std::vector<std::string> &negative = *new std::vector<std::string>;
bool gtest_filtering = false;
std::vector<std::string> &gtest_positive = *new std::vector<std::string>;
std::vector<std::string> &gtest_negative = *new std::vector<std::string>;
std::string &gtest_program = *new std::string;

// Glob match with * and ?, iterative with one backtrack point.
bool glob_match(const char *pattern, const char *text) {
    const char *star = nullptr;
    const char *resume = nullptr;
    while (*text != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern == '?' || *pattern == *text) {
            ++pattern;
            ++text;
        } else if (star != nullptr) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

bool is_number(const std::string &text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::vector<std::string> split(const std::string &text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(':', start);
        const std::string part = text.substr(start, end == std::string::npos ? end : end - start);
        if (!part.empty()) parts.push_back(part);
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// A plain number names a test number; anything else is a glob on the name.
bool matches_any(const std::vector<std::string> &patterns, const std::string &name, uint64_t number) {
    for (const std::string &pattern : patterns) {
        if (is_number(pattern) ? pattern == std::to_string(number)
                               : glob_match(pattern.c_str(), name.c_str()))
            return true;
    }
    return false;
}

bool globs_match(const std::vector<std::string> &patterns, const std::string &name) {
    for (const std::string &pattern : patterns)
        if (glob_match(pattern.c_str(), name.c_str())) return true;
    return false;
}

// "POSITIVE[-NEGATIVE]": the patterns before the first '-' and after it.
void read_patterns(const char *patterns, std::vector<std::string> &in, std::vector<std::string> &out) {
    const std::string all = patterns != nullptr ? patterns : "";
    const size_t dash = all.find('-');
    in = split(all.substr(0, dash));
    out = dash == std::string::npos ? std::vector<std::string>{} : split(all.substr(dash + 1));
}

}  // namespace

void set_filter(const char *patterns) {
    read_patterns(patterns, positive, negative);
    filtering = true;
    invalidate_run_table();
}

void set_gtest_filter(const char *patterns, const char *program) {
    read_patterns(patterns, gtest_positive, gtest_negative);
    gtest_program = program_name(program);
    gtest_filtering = true;
    invalidate_run_table();
}

bool gtest_filter_active() { return gtest_filtering; }

bool gtest_filter_selects(const Entry &entry) {
    const SuiteAndName names = gtest_name(entry, gtest_program);
    const std::string name = names.suite + "." + names.name;
    return (gtest_positive.empty() || globs_match(gtest_positive, name)) &&
           !globs_match(gtest_negative, name);
}

bool filter_active() { return filtering; }

bool filter_selects(const std::string &name, uint64_t number) {
    const bool in = positive.empty() || matches_any(positive, name, number);
    return in && !matches_any(negative, name, number);
}

bool is_selected(const test_t_func_node *node) {
    const Entry *entry = entry_of(node);
    return entry != nullptr && entry->selected;
}

}  // namespace test_t
