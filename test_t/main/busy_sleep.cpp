// A sleep that keeps the calling thread busy on the wall clock; linked
// into check_program, where it takes the place of the system's.
#include <ctime>

extern "C" unsigned int sleep(unsigned int seconds) {
    const time_t start = time(nullptr);
    while (difftime(time(nullptr), start) < static_cast<double>(seconds)) {
    }
    return 0;
}
