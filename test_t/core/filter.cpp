// Which registered tests a run takes: all of them, or those that the
// --filter patterns select.
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "internal.h"

namespace test_t {
namespace {

bool filtering = false;
std::unordered_set<const func_node *> excluded;
uint64_t selected_count = 0;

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
bool matches_any(const std::vector<std::string> &patterns, const std::string &name, int64_t number) {
    for (const std::string &pattern : patterns) {
        if (is_number(pattern) ? pattern == std::to_string(number)
                               : glob_match(pattern.c_str(), name.c_str()))
            return true;
    }
    return false;
}

}  // namespace

std::string test_name(const char *label) {
    // "TEST(" name "): test N° n|"
    const char *begin = label + (strncmp(label, "TEST(", 5) == 0 ? 5 : 0);
    const char *end = strstr(begin, "): test N\xC2\xB0 ");
    const char *last = end;
    while (end != nullptr) {  // a name may itself hold the separator: take the last
        last = end;
        end = strstr(end + 1, "): test N\xC2\xB0 ");
    }
    return last != nullptr ? std::string(begin, last) : std::string(label);
}

void set_filter(const char *patterns) {
    filtering = true;
    excluded.clear();
    const std::string all = patterns != nullptr ? patterns : "";
    const size_t dash = all.find('-');
    const std::vector<std::string> positive = split(all.substr(0, dash));
    const std::vector<std::string> negative =
        dash == std::string::npos ? std::vector<std::string>{} : split(all.substr(dash + 1));
    selected_count = 0;
    for (const func_node *node = f_beging; node != nullptr; node = node->next) {
        const std::string name = test_name(node->label);
        const int64_t number = extract_num__f(node->label);
        const bool in = positive.empty() || matches_any(positive, name, number);
        if (in && !matches_any(negative, name, number))
            ++selected_count;
        else
            excluded.insert(node);
    }
}

bool is_selected(const func_node *node) { return !filtering || excluded.count(node) == 0; }

uint64_t count_selected() { return filtering ? selected_count : count_tests; }

}  // namespace test_t
