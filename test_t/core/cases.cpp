// The tests declared by TEST_F, TEST_TABLE and TEST_TABLE_F: their
// registration (a node of the run list, and beside it the row a table's
// test runs), the fixtures' set-ups and tear-downs, found by name.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "check/counting.h"
#include "check/stop.h"
#include "core/cases.h"

#include "core/label.h"
#include "core/run_table.h"

namespace test_t {
namespace {

struct Part {
    const char *fixture;
    void (*set_up)(void *);
    void (*tear_down)(void *);
};

// Heap-held, so that nothing needs constructing before main.
std::vector<CaseRow> *case_rows = nullptr;
std::vector<Part> *parts = nullptr;

const Part *part_of(const char *fixture) {
    if (parts == nullptr) return nullptr;
    for (const Part &part : *parts)
        if (strcmp(part.fixture, fixture) == 0) return &part;
    return nullptr;
}

}  // namespace

const std::vector<CaseRow> &table_rows() {
    static const std::vector<CaseRow> none;
    return case_rows != nullptr ? *case_rows : none;
}

bool is_disabled_name(const std::string &name) {
    static const char mark[] = "DISABLED_";
    if (name.compare(0, sizeof mark - 1, mark) == 0) return true;
    // A fixture's test: either part of "<fixture>.<name>" may disable it.
    const size_t dot = name.find('.');
    return dot != std::string::npos && name.compare(dot + 1, sizeof mark - 1, mark) == 0;
}

}  // namespace test_t

void test_t_append_case(void (*func)(void), const char *label) { test_t_append_func(func, label); }

void test_t_append_table(void (*func)(void), const char *name, const char *array, size_t rows) {
    using namespace test_t;
    if (case_rows == nullptr) case_rows = new std::vector<CaseRow>;
    for (size_t row = 0; row < rows; ++row) {
        // The number is rewritten to the position by append_func.
        const std::string label =
            std::string("TEST(") + name + "[" + std::to_string(row) + "]" + label_separator + "0|";
        case_rows->push_back(CaseRow{static_cast<size_t>(test_t_count_tests), row, array});
        test_t_append_func(func, label.c_str());
    }
}

namespace test_t {
namespace {

// The `index`th of the comma-separated types (commas inside brackets
// belong to the type), spelled so that a filter can select it.
std::string typed_spelling(const char *types, size_t index) {
    std::string type;
    size_t at = 0;
    int depth = 0;
    for (const char *c = types; *c != '\0'; ++c) {
        if (*c == '<' || *c == '(' || *c == '[') ++depth;
        if (*c == '>' || *c == ')' || *c == ']') --depth;
        if (*c == ',' && depth == 0) {
            ++at;
            continue;
        }
        if (at == index) type += *c;
    }
    std::string spelled;
    const auto punctuation = [](char c) { return strchr("<>,*&:()[]", c) != nullptr; };
    for (size_t i = 0; i < type.size(); ++i) {
        const char c = type[i];
        if (c == ' ') {
            const bool beside = spelled.empty() || punctuation(spelled.back()) ||
                                i + 1 == type.size() || punctuation(type[i + 1]) ||
                                type[i + 1] == ' ';
            if (!beside) spelled += '_';
        } else if (c == ':' && i + 1 < type.size() && type[i + 1] == ':') {
            spelled += '.';
            ++i;
        } else if (c == '*') {
            spelled += "_ptr";
        } else if (c == '&') {
            spelled += "_ref";
        } else {
            spelled += c;
        }
    }
    return spelled;
}

}  // namespace
}  // namespace test_t

void test_t_append_typed(void (*func)(void), const char *name, const char *types, size_t index) {
    const std::string label = std::string("TEST(") + name + "<" +
                              test_t::typed_spelling(types, index) + ">" + test_t::label_separator +
                              "0|";
    test_t_append_func(func, label.c_str());
}

size_t test_t_case_row(void) {
    const test_t::Entry *entry = test_t::checked_entry();
    return entry != nullptr ? entry->row : 0;
}

void test_t_fixture_part(const char *fixture, bool set_up, void (*part)(void *)) {
    using namespace test_t;
    if (parts == nullptr) parts = new std::vector<Part>;
    for (Part &known : *parts) {
        if (strcmp(known.fixture, fixture) != 0) continue;
        (set_up ? known.set_up : known.tear_down) = part;
        return;
    }
    parts->push_back(Part{fixture, set_up ? part : nullptr, set_up ? nullptr : part});
}

void *test_t_fixture_new(size_t size) {
    void *self = calloc(1, size != 0 ? size : 1);
    if (self == nullptr) {
        fprintf(stderr, "test_t: no memory for a fixture of %lu bytes\n",
                static_cast<unsigned long>(size));
        abort();
    }
    return self;
}

void test_t_fixture_free(void *self) { free(self); }

// A set-up or tear-down that a stop (a fatal failure, SKIP_TEST) ends
// comes back here, so that the tear-down still runs.
bool test_t_fixture_set_up(const char *fixture, void *self) {
    const test_t::Part *part = test_t::part_of(fixture);
    if (part == nullptr || part->set_up == nullptr) return true;
    const uint64_t before = test_t::failed_checks_of_running_test();
    const bool finished = test_t::call_stoppable(part->set_up, self);
    const test_t::Entry *entry = test_t::checked_entry();
    return finished && test_t::failed_checks_of_running_test() == before &&
           !(entry != nullptr && entry->skip_test);
}

void test_t_fixture_tear_down(const char *fixture, void *self) {
    const test_t::Part *part = test_t::part_of(fixture);
    if (part != nullptr && part->tear_down != nullptr) test_t::call_stoppable(part->tear_down, self);
}

void test_t_run_fixture(const char *fixture, size_t size, void (*body)(void *self)) {
    void *self = test_t_fixture_new(size);
    if (test_t_fixture_set_up(fixture, self)) test_t::call_stoppable(body, self);
    test_t_fixture_tear_down(fixture, self);
    test_t_fixture_free(self);
}
