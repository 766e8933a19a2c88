// Which registered tests a run takes.
#include "internal.h"

namespace test_t {

bool is_selected(const func_node *) { return true; }

uint64_t count_selected() { return count_tests; }

}  // namespace test_t
