/*
 * Turns a test's written name, table row and run-list number into the names that reports and
 * listings print. The name is split at its first dot into fixture and test, a table's row index is
 * cut off to give the base, and the number is added where the bare name would be ambiguous. That
 * last choice depends on the whole run table, so it is worked out once, kept under a lock and
 * reused by later calls. The JUnit, GoogleTest and qualified forms are then put together from the
 * same parts.
 */
#include "core/test_name.h"

#include <pthread.h>

#include <unordered_map>
#include <unordered_set>

#include "core/run_table.h"

namespace test_t {

std::vector<bool> numbered_names(const std::vector<std::pair<std::string, uint64_t>> &tests) {
    std::unordered_map<std::string, size_t> times;
    for (const auto &test : tests) ++times[test.first];
    std::vector<bool> numbered(tests.size(), false);
    std::unordered_set<std::string> numbered_forms;
    for (size_t i = 0; i < tests.size(); ++i) {
        const std::string &name = tests[i].first;
        // An empty name is numbered even when it occurs once, since nothing else would identify
        // the test.
        if (!name.empty() && times[name] == 1) continue;
        numbered[i] = true;
        // Two tests "sleep" numbered 3 and 5 give "sleep.3" and "sleep.5"; a lone test written as
        // "sleep.3" is then caught by the second loop, which needs this set complete.
        numbered_forms.insert(name + "." + std::to_string(tests[i].second));
    }
    // A unique name that reads like another test's numbered form is
    // numbered too, so that no two tests share a name.
    for (size_t i = 0; i < tests.size(); ++i)
        if (!numbered[i] && numbered_forms.count(tests[i].first) != 0) numbered[i] = true;
    return numbered;
}

namespace {

// A fixture's name is an identifier: the dot of a typed test's type
// ("sizes<std.string>") names no fixture.
bool is_identifier(const std::string &text, size_t size) {
    // The size test comes first, so an empty prefix never reaches text[0]; size must not exceed
    // the text's length.
    if (size == 0 || (text[0] >= '0' && text[0] <= '9')) return false;
    for (size_t k = 0; k < size; ++k) {
        const char c = text[k];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    }
    return true;
}

}  // namespace

void (*layer_test_body)(void) = nullptr;

NameParts name_parts(const std::string &name, bool table, size_t row, bool numbered,
                     uint64_t number, bool any_suite) {
    NameParts parts;
    const size_t dot = name.find('.');
    // In "sizes<std.string>" the prefix is "sizes<std", whose '<' fails the identifier check, so
    // the whole name stays the test's.
    if (dot != std::string::npos && dot != 0 && (any_suite || is_identifier(name, dot))) {
        parts.fixture = name.substr(0, dot);
        parts.test = name.substr(dot + 1);
    } else {
        parts.test = name;
    }
    parts.table = table;
    parts.row = row;
    parts.base = parts.test;
    const std::string index = "[" + std::to_string(row) + "]";
    // Only a suffix equal to this row's index is cut: "square[2]" with row 2 leaves "square",
    // while other brackets stay in the base.
    if (table && parts.base.size() >= index.size() &&
        parts.base.compare(parts.base.size() - index.size(), index.size(), index) == 0)
        parts.base.erase(parts.base.size() - index.size());
    if (numbered) parts.number = "." + std::to_string(number);
    return parts;
}

std::string program_name(const char *argv0) {
    std::string name = argv0 != nullptr ? argv0 : "";
    const size_t slash = name.rfind('/');
    // "build/p" becomes "p"; a path ending in a slash leaves nothing and falls back to "test_t".
    if (slash != std::string::npos) name.erase(0, slash + 1);
    return name.empty() ? "test_t" : name;
}

namespace {

// Which entries of the table take their number, made again when the table
// has grown; workers ask from several threads.
pthread_mutex_t numbered_lock = PTHREAD_MUTEX_INITIALIZER;
std::vector<bool> *numbered_entries = nullptr;

bool takes_number(const Entry &entry) {
    pthread_mutex_lock(&numbered_lock);
    // Only a change in the table's size renews the flags; a rebuild of equal size keeps the old
    // ones.
    if (numbered_entries == nullptr || numbered_entries->size() != table_size()) {
        std::vector<std::pair<std::string, uint64_t>> tests;
        tests.reserve(table_size());
        for (size_t position = 0; position < table_size(); ++position)
            tests.emplace_back(entry_at(position).name, entry_at(position).number);
        if (numbered_entries == nullptr) numbered_entries = new std::vector<bool>;
        *numbered_entries = numbered_names(tests);
    }
    // The number serves as index because build_run_table numbers entries by position.
    const bool numbered =
        entry.number < numbered_entries->size() && (*numbered_entries)[entry.number];
    pthread_mutex_unlock(&numbered_lock);
    return numbered;
}

}  // namespace

bool is_layer_test(const Entry &entry) {
    // The null check keeps a node without a function from matching an absent layer.
    return layer_test_body != nullptr && entry.node != nullptr && entry.node->func == layer_test_body;
}

NameParts name_parts(const Entry &entry) {
    return name_parts(entry.name, entry.rows != nullptr, entry.row, takes_number(entry),
                      entry.number, is_layer_test(entry));
}

std::string qualified_name(const Entry &entry) { return entry.name + name_parts(entry).number; }

SuiteAndName junit_name(const Entry &entry, const std::string &program) {
    const NameParts parts = name_parts(entry);
    SuiteAndName names;
    names.suite = program;
    // A fixture takes precedence over the table's base, so a row of a fixture's table is grouped
    // under the fixture.
    if (!parts.fixture.empty())
        names.suite += "." + parts.fixture;
    else if (parts.table)
        names.suite += "." + parts.base;
    names.name = parts.test + parts.number;
    return names;
}

SuiteAndName gtest_name(const Entry &entry, const std::string &program) {
    const NameParts parts = name_parts(entry);
    SuiteAndName names;
    names.suite = parts.fixture.empty() ? program : parts.fixture;
    names.name = parts.base;
    if (parts.table) names.name += "/" + std::to_string(parts.row);
    // The number follows the row: row 2 of "square", numbered 7, reads "square/2.7".
    names.name += parts.number;
    return names;
}

}  // namespace test_t
