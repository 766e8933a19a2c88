// The --filter patterns: globs with * and ? separated by ':', those after
// a '-' excluded; a plain number names a test number.
#ifndef TEST_T_CORE_FILTER_H
#define TEST_T_CORE_FILTER_H

#include <cstdint>
#include <string>

#include "test_t_api.h"

namespace test_t {

// Reads the patterns that the run table applies from then on.
void set_filter(const char *patterns);
bool filter_active();
bool filter_selects(const std::string &name, uint64_t number);
// Whether the run table selects the node.
bool is_selected(const test_t_func_node *node);

}  // namespace test_t

#endif
