// Which registered tests a run takes: all of them, or those that the
// --filter patterns select.
#include <string>
#include <vector>

#include "core/filter.h"

#include "core/run_table.h"

namespace test_t {
namespace {

bool filtering = false;
// Heap-held, so that nothing needs constructing before main.
std::vector<std::string> &positive = *new std::vector<std::string>;
std::vector<std::string> &negative = *new std::vector<std::string>;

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

}  // namespace

void set_filter(const char *patterns) {
    const std::string all = patterns != nullptr ? patterns : "";
    const size_t dash = all.find('-');
    positive = split(all.substr(0, dash));
    negative = dash == std::string::npos ? std::vector<std::string>{} : split(all.substr(dash + 1));
    filtering = true;
    invalidate_run_table();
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
