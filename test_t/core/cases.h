// The data of the tests that TEST_TABLE and TEST_TABLE_F register, kept
// beside the run list; build_run_table copies it into the entries.
#ifndef TEST_T_CORE_CASES_H
#define TEST_T_CORE_CASES_H

#include <cstddef>
#include <string>
#include <vector>

namespace test_t {

struct CaseRow {
    size_t position;    // in the run list
    size_t row;         // the element's index
    const char *array;  // the array's text
};

// In the order of registration, so by position.
const std::vector<CaseRow> &table_rows();
// Whether a test of this name is disabled: it begins with DISABLED_, or
// its part after the fixture's name does.
bool is_disabled_name(const std::string &name);

}  // namespace test_t

#endif
