// Which registered tests a run takes: all of them, or those that the
// --filter patterns select.
#include <string>
#include <vector>

#include "core/filter.h"

#include "core/run_table.h"
#include "core/test_name.h"

namespace test_t {
namespace {

// A filter's patterns: those before the first '-' and those after it;
// made when a filter is read, so that nothing is allocated before main.
struct Patterns {
    std::vector<std::string> positive;
    std::vector<std::string> negative;
};
Patterns *filter_patterns_read = nullptr;  // --filter
Patterns *gtest_patterns = nullptr;        // --gtest_filter, over GoogleTest's names
// The program that names the suite of a plain test in GoogleTest's names.
std::string *gtest_program = nullptr;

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

// "POSITIVE[-NEGATIVE]".
void read_patterns(const char *text, Patterns *&patterns) {
    if (patterns == nullptr) patterns = new Patterns;
    const std::string all = text != nullptr ? text : "";
    const size_t dash = all.find('-');
    patterns->positive = split(all.substr(0, dash));
    patterns->negative =
        dash == std::string::npos ? std::vector<std::string>{} : split(all.substr(dash + 1));
}

}  // namespace

void set_filter(const char *patterns) {
    read_patterns(patterns, filter_patterns_read);
    invalidate_run_table();
}

void set_gtest_filter(const char *patterns, const char *program) {
    read_patterns(patterns, gtest_patterns);
    if (gtest_program == nullptr) gtest_program = new std::string;
    *gtest_program = program_name(program);
    invalidate_run_table();
}

bool gtest_filter_active() { return gtest_patterns != nullptr; }

bool gtest_filter_selects(const Entry &entry) {
    const SuiteAndName names = gtest_name(entry, *gtest_program);
    const std::string name = names.suite + "." + names.name;
    return (gtest_patterns->positive.empty() || globs_match(gtest_patterns->positive, name)) &&
           !globs_match(gtest_patterns->negative, name);
}

bool filter_active() { return filter_patterns_read != nullptr; }

bool filter_selects(const std::string &name, uint64_t number) {
    if (filter_patterns_read == nullptr) return true;
    const Patterns &p = *filter_patterns_read;
    const bool in = p.positive.empty() || matches_any(p.positive, name, number);
    return in && !matches_any(p.negative, name, number);
}

bool filters_select(const Entry &entry) {
    return filter_selects(entry.name, entry.number) &&
           (gtest_patterns == nullptr || gtest_filter_selects(entry));
}

bool is_selected(const test_t_func_node *node) {
    const Entry *entry = entry_of(node);
    return entry != nullptr && entry->selected;
}

}  // namespace test_t
