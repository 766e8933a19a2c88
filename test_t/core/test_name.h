// A test's names in the outputs that tools read: one rule, so that a test
// keeps its names from run to run whatever tests are added or removed.
//
//   test                                  --list, CTest   GoogleTest      JUnit classname / name
//   TEST(add) in program p                add             p.add           p / add
//   TEST_F(db, insert)                    db.insert       db.insert       p.db / insert
//   TEST_TABLE(square, squares), row 2    square[2]       p.square/2      p.square / square[2]
//   TEST_TABLE_F(db, scaled, squares), 0  db.scaled[0]    db.scaled/0     p.db / scaled[0]
//
// A name that several tests of the program share, or an empty one, takes
// the test's number after it (".<number>") in every output, as does a
// name that equals such a numbered form of another test's; no other name
// carries a number.
#ifndef TEST_T_CORE_TEST_NAME_H
#define TEST_T_CORE_TEST_NAME_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test_t {

struct Entry;

// A test's name cut into its parts: the fixture is what stands before the
// first ".", when that is an identifier (or whatever it is, for a suite
// named by the GoogleTest layer: "Suite/0", "Prefix/Suite").
struct NameParts {
    std::string fixture;  // TEST_F, TEST_TABLE_F: the fixture's name; else empty
    std::string test;     // the name without the fixture: "insert", "square[2]"
    std::string base;     // and without a table's row: "insert", "square"
    bool table = false;   // a row of a table
    size_t row = 0;
    std::string number;   // ".<number>" when the name takes the number, else empty
};

// For each (name, number) of a program's tests, whether the name takes the
// number (see above).
std::vector<bool> numbered_names(const std::vector<std::pair<std::string, uint64_t>> &tests);
// The parts of `name` (as written in the label: "db.scaled[0]"); `table`
// says whether it is a table's row; `numbered` adds ".<number>".
NameParts name_parts(const std::string &name, bool table, size_t row, bool numbered,
                     uint64_t number, bool any_suite = false);

// The body that runs every test of the GoogleTest layer, whose suites are
// whatever stands before the first "." of the name (null when the layer is
// not linked in).
extern void (*layer_test_body)(void);
bool is_layer_test(const Entry &entry);

// The program's name: the last component of argv[0], "test_t" when empty.
std::string program_name(const char *argv0);

// Of an entry of the run table (numbered_names over the whole table).
NameParts name_parts(const Entry &entry);
// The name by which CTest discovery, --list users and files know the test:
// "add", "db.insert", "sleep.3".
std::string qualified_name(const Entry &entry);
struct SuiteAndName {
    std::string suite;  // JUnit's classname, GoogleTest's suite
    std::string name;
};
SuiteAndName junit_name(const Entry &entry, const std::string &program);
SuiteAndName gtest_name(const Entry &entry, const std::string &program);

}  // namespace test_t

#endif
