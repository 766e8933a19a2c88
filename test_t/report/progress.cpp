// The progress bar of an ordered parallel run, redrawn on standard output
// whenever the test at the cursor changes.
#include <ctime>
#include <string>
#include <vector>

#include "core/run_table.h"
#include "run/parallel/state.h"
#include "test_t_api.h"

namespace {

// The bar counts the selected tests in run order; it names the test at the
// queue's cursor by its number.
struct Selection {
    uint64_t selected = 0;
    int64_t highest = 0;  // the number of the last test in run order
};

Selection selection() {
    Selection s;
    const std::vector<size_t> &order = test_t::run_order();
    s.selected = order.size();
    if (!order.empty()) s.highest = static_cast<int64_t>(test_t::entry_at(order.back()).number);
    return s;
}

// `rank` is the index in run order of the test at the cursor, `b` its number.
void draw(const Selection &s, int64_t rank, int64_t b) {
    const uint64_t shown = static_cast<uint64_t>(rank) + 1;
    const uint64_t cells = width > 0 ? static_cast<uint64_t>(width) : 0;
    const uint64_t q = shown * cells / s.selected;
    std::string line = "\r[";
    for (uint64_t i = 0; i < cells; ++i) line += i <= q ? '#' : ' ';
    char tail[96];
    snprintf(tail, sizeof tail, "|%ld%%, test N\xC2\xB0 %ld/%ld]",
             static_cast<long>(shown * 100 / s.selected), static_cast<long>(b),
             static_cast<long>(s.highest));
    line += tail;
    fwrite(line.data(), 1, line.size(), stdout);
    fflush(stdout);
}

}  // namespace

void progress_test_(int) {
    const Selection s = selection();
    if (s.selected == 0) return;  // nothing to show, and nothing to divide by
    const std::vector<size_t> &order = test_t::run_order();
    int64_t rank = 0;
    int64_t b = 0;
    int64_t drawn = -1;
    const struct timespec pause = {0, 2 * 1000 * 1000};
    for (;;) {
        const size_t cursor = test_t::queue_cursor.load(std::memory_order_acquire);
        const bool done = cursor >= order.size();
        if (!done) {
            rank = static_cast<int64_t>(cursor);
            b = static_cast<int64_t>(test_t::entry_at(order[cursor]).number);
        }
        if (done || b != drawn) {
            draw(s, rank, b);
            drawn = b;
        }
        if (done) break;
        // Look again shortly: the workers need the processors more than the bar.
        nanosleep(&pause, nullptr);
    }
    fputs("\n", stdout);
    fflush(stdout);
}

void *run_progress_tests(void *) {
    progress_test_(80);
    return nullptr;
}
