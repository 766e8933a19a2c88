// The progress bar of an ordered parallel run, redrawn on the report's
// standard output whenever the test at the cursor changes.
#include <cxxabi.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <vector>

#include "core/run_table.h"
#include "report/progress.h"
#include "report/sink.h"
#include "report/slot_log.h"
#include "run/parallel/state.h"
#include "test_t_api.h"

namespace {

// The bar's pause between two looks at the cursor, cut short by
// wake_progress.
pthread_mutex_t pause_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t pause_cond = PTHREAD_COND_INITIALIZER;
bool wake_requested = false;

void pause_bar(long nanoseconds) {
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_nsec += nanoseconds;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    pthread_mutex_lock(&pause_lock);
    if (!wake_requested) pthread_cond_clockwait(&pause_cond, &pause_lock, CLOCK_MONOTONIC, &until);
    pthread_mutex_unlock(&pause_lock);
}

// The bar counts the selected tests in run order; it names the test at the
// queue's cursor by its number.
struct Selection {
    uint64_t selected = 0;
    int64_t highest = 0;  // the number of the last test in run order
};

Selection selection() {
    Selection s;
    const test_t::RunOrder &order = test_t::run_order();
    s.selected = order.size();
    if (!order.empty()) s.highest = static_cast<int64_t>(test_t::entry_at(order.back()).number);
    return s;
}

// The bar's thread runs no test: its bytes go to standard output.
void put(const char *text) { test_t::sink::put_outside(text, strlen(text)); }

// Writes `count` copies of `c`, from a fixed buffer.
void put_run(char c, uint64_t count) {
    char run[256];
    memset(run, c, sizeof run);
    while (count > 0) {
        const size_t piece = count < sizeof run ? static_cast<size_t>(count) : sizeof run;
        test_t::sink::put_outside(run, piece);
        count -= piece;
    }
}

// `rank` is the index in run order of the test at the cursor, `b` its number.
void draw(const Selection &s, int64_t rank, int64_t b) {
    // Once the program ends abnormally, its end copies the report to
    // standard output: the bar draws nothing into it.
    if (!test_t::begin_output_change()) test_t::wait_for_the_end();
    const uint64_t shown = static_cast<uint64_t>(rank) + 1;
    const uint64_t cells = test_t_width > 0 ? static_cast<uint64_t>(test_t_width) : 0;
    const uint64_t q = static_cast<uint64_t>(static_cast<unsigned __int128>(shown) * cells / s.selected);
    // Cells 0 to q are filled.
    const uint64_t filled = q < cells ? q + 1 : cells;
    put("\r[");
    put_run('#', filled);
    put_run(' ', cells - filled);
    char tail[96];
    snprintf(tail, sizeof tail, "|%ld%%, test N\xC2\xB0 %ld/%ld]",
             static_cast<long>(shown * 100 / s.selected), static_cast<long>(b),
             static_cast<long>(s.highest));
    put(tail);
    test_t::sink::flush_outside();
    test_t::end_output_change();
}

}  // namespace

void test_t_progress_test_(int) {
    const Selection s = selection();
    if (s.selected == 0) return;  // nothing to show, and nothing to divide by
    const test_t::RunOrder &order = test_t::run_order();
    int64_t rank = 0;
    int64_t b = 0;
    int64_t drawn = -1;
    pthread_mutex_lock(&pause_lock);
    wake_requested = false;
    pthread_mutex_unlock(&pause_lock);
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
        pause_bar(2 * 1000 * 1000);
    }
    if (!test_t::begin_output_change()) test_t::wait_for_the_end();
    put("\n");
    test_t::sink::flush_outside();
    test_t::end_output_change();
}

namespace test_t {

void wake_progress() {
    pthread_mutex_lock(&pause_lock);
    wake_requested = true;
    pthread_cond_signal(&pause_cond);
    pthread_mutex_unlock(&pause_lock);
}

}  // namespace test_t

void *test_t_run_progress_tests(void *) {
    // The run goes on without its bar rather than end in std::terminate.
    try {
        test_t_progress_test_(80);
    } catch (abi::__forced_unwind &) {
        throw;  // cancellation must go on unwinding
    } catch (const std::exception &e) {
        fprintf(stderr, "test_t: the progress bar stopped: %s\n", e.what());
    } catch (...) {
        fprintf(stderr, "test_t: the progress bar stopped: unknown exception\n");
    }
    return nullptr;
}
