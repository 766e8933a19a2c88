#include "survive/survive.h"
namespace test_t { namespace survive {
bool run_isolated(void (*)(void), bool &) { return false; }
}}
