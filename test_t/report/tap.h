// --tap: the report as TAP version 13 on standard output, in the console's
// place.
#ifndef TEST_T_REPORT_TAP_H
#define TEST_T_REPORT_TAP_H

namespace test_t {
namespace tap_report {

void start();

}  // namespace tap_report
}  // namespace test_t

#endif
