// The --filter patterns: globs with * and ? separated by ':', those after
// a '-' excluded; a plain number names a test number.
#ifndef TEST_T_CORE_FILTER_H
#define TEST_T_CORE_FILTER_H

#include <cstdint>
#include <string>

#include "test_t_api.h"

namespace test_t {

struct Entry;

// Reads the patterns that the run table applies from then on.
void set_filter(const char *patterns);
bool filter_active();
bool filter_selects(const std::string &name, uint64_t number);
// GoogleTest's --gtest_filter: the same globs, over the tests' Suite.Name
// names (gtest_name), without the number rule; an empty positive part
// selects every test.
void set_gtest_filter(const char *patterns, const char *program);
bool gtest_filter_active();
bool gtest_filter_selects(const Entry &entry);
// Whether both filters select the entry (its being disabled and the shard
// aside).
bool filters_select(const Entry &entry);
// Whether the run table selects the node.
bool is_selected(const test_t_func_node *node);

}  // namespace test_t

#endif
