// The naming rule of the outputs that tools read: which names take the
// test's number, and how a name splits into fixture, test and row.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/test_name.h"

namespace {

using Tests = std::vector<std::pair<std::string, uint64_t>>;

TEST(NumberedNames, SharedEmptyAndLookalikeNamesOnly) {
    const struct {
        const char *what;
        Tests tests;
        std::vector<bool> numbered;
    } cases[] = {
        {"unique names", {{"add", 0}, {"db.insert", 1}, {"square[0]", 2}}, {false, false, false}},
        {"a shared name", {{"sleep", 0}, {"add", 1}, {"sleep", 2}}, {true, false, true}},
        {"an empty name", {{"", 0}, {"add", 1}}, {true, false}},
        {"a unique name equal to a numbered form", {{"b", 0}, {"b", 1}, {"b.1", 2}, {"b.0x", 3}},
         {true, true, true, false}},
        {"no test", {}, {}},
    };
    for (const auto &c : cases) EXPECT_EQ(c.numbered, test_t::numbered_names(c.tests)) << c.what;
}

TEST(NameParts, FixtureTestAndRow) {
    const struct {
        const char *name;
        bool table;
        size_t row;
        bool numbered;
        const char *fixture, *test, *base, *number;
    } cases[] = {
        {"add", false, 0, false, "", "add", "add", ""},
        {"db.insert", false, 0, false, "db", "insert", "insert", ""},
        {"square[2]", true, 2, false, "", "square[2]", "square", ""},
        {"db.scaled[0]", true, 0, false, "db", "scaled[0]", "scaled", ""},
        {"sleep", false, 0, true, "", "sleep", "sleep", ".7"},
        // Brackets that are not the row stay in the name.
        {"odd[1]", false, 0, false, "", "odd[1]", "odd[1]", ""},
        {"", false, 0, true, "", "", "", ".7"},
        // A typed test's type may hold a dot; it names no fixture.
        {"sizes<std.string>", false, 0, false, "", "sizes<std.string>", "sizes<std.string>", ""},
        {"db.sizes<std.string>", false, 0, false, "db", "sizes<std.string>", "sizes<std.string>",
         ""},
    };
    for (const auto &c : cases) {
        const test_t::NameParts parts = test_t::name_parts(c.name, c.table, c.row, c.numbered, 7);
        EXPECT_EQ(c.fixture, parts.fixture) << c.name;
        EXPECT_EQ(c.test, parts.test) << c.name;
        EXPECT_EQ(c.base, parts.base) << c.name;
        EXPECT_EQ(c.number, parts.number) << c.name;
    }
}

TEST(ProgramName, LastComponentOfArgv0) {
    EXPECT_EQ("p", test_t::program_name("/a/b/p"));
    EXPECT_EQ("p", test_t::program_name("p"));
    EXPECT_EQ("test_t", test_t::program_name("dir/"));
    EXPECT_EQ("test_t", test_t::program_name(nullptr));
}

}  // namespace
