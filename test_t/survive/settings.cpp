// The settings of crash survival: --timeout (read by the option table)
// and --isolate, and whether this process is a test's child.
#include "survive/survive.h"

namespace test_t {
namespace survive {

double timeout_seconds = 0;
const char *timeout_text = nullptr;
bool isolate = false;
bool in_child = false;

}  // namespace survive
}  // namespace test_t
