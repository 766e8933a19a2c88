// What GoogleTest's tools read of a run: the list of --gtest_list_tests,
// GoogleTest-style XML and JSON reports (--gtest_output), and the
// "[  SKIPPED ] Suite.Name" line of a skipped test.
#ifndef TEST_T_REPORT_GTEST_OUTPUT_H
#define TEST_T_REPORT_GTEST_OUTPUT_H

#include <string>

namespace test_t {
namespace gtest {

// The file that --gtest_output names for `program`: PATH, PATH/<program>.xml
// for a folder, test_detail.xml (or .json) without PATH; empty without the
// flag. Folders that are missing are made.
std::string output_file(const char *program);

// Registers the listener of a run given GoogleTest's flags: the skip line
// of each skipped test, and the --gtest_output file once the run is over.
void start_run(const char *program);

// --gtest_list_tests: a "Suite." line, then each of its tests indented by
// two spaces, in GoogleTest's names; with --gtest_output the list is also
// written as XML or JSON. False when that file could not be written.
bool list_tests(const char *program);

}  // namespace gtest
}  // namespace test_t

#endif
