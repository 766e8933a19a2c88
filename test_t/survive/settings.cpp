// Whether this process is a test's child. The settings of crash survival
// that the command line gives (--timeout, --isolate) are defined beside
// the option table, in core/options.cpp.
#include "survive/survive.h"

namespace test_t {
namespace survive {

bool in_child = false;

}  // namespace survive
}  // namespace test_t
