// The progress bar of an ordered parallel run, redrawn on standard output
// whenever the test at the cursor changes.
#include <cxxabi.h>

#include <cstring>
#include <ctime>
#include <exception>
#include <vector>

#include "internal.h"

namespace {

// Ranks of the selected tests by number, so that the bar counts only them.
struct Selection {
    std::vector<int64_t> rank;  // by test number, -1 when not selected
    uint64_t selected = 0;
    int64_t highest = 0;
};

Selection selection() {
    Selection s;
    s.rank.assign(static_cast<size_t>(count_tests), -1);
    for (const func_node *node = f_beging; node != nullptr; node = node->next) {
        if (!test_t::is_selected(node)) continue;
        const int64_t n = extract_num__f(node->label);
        if (n >= 0 && static_cast<uint64_t>(n) < count_tests) {
            s.rank[n] = static_cast<int64_t>(s.selected);
            s.highest = n;
        }
        ++s.selected;
    }
    return s;
}

// Writes `count` copies of `c` on standard output, from a fixed buffer.
void put_run(char c, uint64_t count) {
    char run[256];
    memset(run, c, sizeof run);
    while (count > 0) {
        const size_t piece = count < sizeof run ? static_cast<size_t>(count) : sizeof run;
        fwrite(run, 1, piece, stdout);
        count -= piece;
    }
}

void draw(const Selection &s, int64_t b) {
    const int64_t r = b >= 0 && static_cast<uint64_t>(b) < s.rank.size() && s.rank[b] >= 0 ? s.rank[b] : b;
    const uint64_t shown = static_cast<uint64_t>(r) + 1;
    const uint64_t cells = width > 0 ? static_cast<uint64_t>(width) : 0;
    const uint64_t q = static_cast<uint64_t>(static_cast<unsigned __int128>(shown) * cells / s.selected);
    // Cells 0 to q are filled.
    const uint64_t filled = q < cells ? q + 1 : cells;
    fputs("\r[", stdout);
    put_run('#', filled);
    put_run(' ', cells - filled);
    fprintf(stdout, "|%ld%%, test N\xC2\xB0 %ld/%ld]",
            static_cast<long>(shown * 100 / s.selected), static_cast<long>(b),
            static_cast<long>(s.highest));
    fflush(stdout);
}

}  // namespace

void progress_test_(int) {
    const Selection s = selection();
    if (s.selected == 0) return;  // nothing to show, and nothing to divide by
    int64_t b = 0;
    int64_t drawn = -1;
    const struct timespec pause = {0, 2 * 1000 * 1000};
    for (;;) {
        const func_node *p = current_fn.load(std::memory_order_acquire);
        if (p != nullptr) b = extract_num__f(p->label);
        if (p == nullptr || b != drawn) {
            draw(s, b);
            drawn = b;
        }
        if (p == nullptr) break;
        // Look again shortly: the workers need the processors more than the bar.
        nanosleep(&pause, nullptr);
    }
    fputs("\n", stdout);
    fflush(stdout);
}

void *run_progress_tests(void *) {
    // The run goes on without its bar rather than end in std::terminate.
    try {
        progress_test_(80);
    } catch (abi::__forced_unwind &) {
        throw;  // cancellation must go on unwinding
    } catch (const std::exception &e) {
        fprintf(stderr, "test_t: the progress bar stopped: %s\n", e.what());
    } catch (...) {
        fprintf(stderr, "test_t: the progress bar stopped: unknown exception\n");
    }
    return nullptr;
}
