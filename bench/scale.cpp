// SCALE_TESTS empty tests, registered before main as TEST's start-up
// functions register theirs (one append per test, its label in TEST's
// form), without the compile time of as many generated functions: the
// registry, the run and the exit at a scale no generated suite reaches.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fork_floor.h"

#include "test_t.h"
#include "test_t_names.h"

static void empty_body(void) {}

__attribute__((constructor)) static void register_tests(void) {
    char label[64];
    for (long i = 0; i < SCALE_TESTS; ++i) {
        snprintf(label, sizeof label, "TEST(t%ld): test N\xC2\xB0 %ld|", i, i);
        append_func(empty_body, label);
    }
}

// --fork-loop N: N bare fork + waitpid of this program, its tests
// registered and none run: the floor of an isolated test at this scale.
int main(int argc, char **argv) {
    if (argc == 3 && strcmp(argv[1], "--fork-loop") == 0) return fork_loop(atol(argv[2]));
    run_all_tests_args(argc, argv);
    return 0;
}
