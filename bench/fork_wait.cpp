// A bare fork + waitpid loop, linked as the test programs are: the floor
// that an isolated test's cost is compared with (bench/isolate_cost.sh).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "test_t.h"

int main(int argc, char **argv) {
    const long count = argc > 1 ? atol(argv[1]) : 20000;
    for (long i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) _exit(0);
        int status;
        waitpid(pid, &status, 0);
    }
    if (argc > 2) run_all_tests_args(1, argv);  // keeps the library linked
    return 0;
}
