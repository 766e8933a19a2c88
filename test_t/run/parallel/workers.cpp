// The parallel run: N workers take tests from one shared queue in run
// order; each slot (worker i, the main thread N) has its log; the logs are
// merged at the end in slot order.
#include <unistd.h>

#include <cstring>

#include "core/options.h"
#include "core/run_control.h"
#include "core/run_table.h"
#include "report/console.h"
#include "report/progress.h"
#include "report/slot_log.h"
#include "run/parallel/merge.h"
#include "run/parallel/state.h"
#include "run/parallel/tables.h"
#include "check/context.h"
#include "run/runner.h"
#include "survive/fork_gate.h"
#include "survive/fork_server.h"
#include "survive/survive.h"

FILE **test_t_f_ou_th = nullptr;
char **test_t_log_name_file_thrd = nullptr;
pthread_t *test_t_id_thread_self = nullptr;
uint64_t *test_t_count_pass_test = nullptr;
uint64_t *test_t_count_fail_test = nullptr;
uint64_t *test_t_count_pass_thread = nullptr;
uint64_t *test_t_count_fail_thread = nullptr;
test_t_failed_node **test_t_thread_test_failed_l = nullptr;
pthread_mutex_t test_t_mut_global_list_fail;
pthread_mutex_t test_t_mut_current_test;
pthread_mutex_t test_t_mut_count_pass_global;
pthread_mutex_t test_t_mut_count_fail_global;
pthread_mutex_t test_t_mut_count_pass_local;
pthread_mutex_t test_t_mut_count_fail_local;

std::atomic<test_t_func_node *> test_t_current_fn{nullptr};

namespace test_t {

std::atomic<bool> parallel_run_active{false};
thread_local int64_t current_slot = unknown_slot;
std::atomic<size_t> queue_cursor{0};

int64_t slot_of_calling_thread() {
    const pthread_t self = pthread_self();
    if (test_t_id_thread_self == nullptr || slot_recorded == nullptr) return -1;
    for (int64_t i = 0; i <= test_t_parallel_nb; ++i) {
        if (slot_recorded[i].load(std::memory_order_acquire) && pthread_equal(test_t_id_thread_self[i], self))
            return i;
    }
    return -1;
}

// A thread that a body started owns no slot: it is looked up like any
// other, silently, and its lines go to standard output.
int64_t calling_slot() {
    if (current_slot == unknown_slot) current_slot = slot_of_calling_thread();
    return current_slot;
}

namespace {

pthread_mutex_t *const all_mutexes[] = {&test_t_mut_global_list_fail,  &test_t_mut_current_test,
                                        &test_t_mut_count_pass_global, &test_t_mut_count_fail_global,
                                        &test_t_mut_count_pass_local,  &test_t_mut_count_fail_local};

void record_identity(int64_t slot) {
    test_t_id_thread_self[slot] = pthread_self();
    slot_recorded[slot].store(true, std::memory_order_release);
    current_slot = slot;
}

// The run order that the workers take tests from, set at the start.
const RunOrder *queue = nullptr;

// Moves the cursor to queue index `next`, keeping current_fn at its node.
void set_cursor(size_t next) {
    const RunOrder &order = *queue;
    test_t_current_fn.store(next < order.size() ? const_cast<test_t_func_node *>(entry_at(order[next]).node)
                                         : nullptr,
                     std::memory_order_release);
    queue_cursor.store(next, std::memory_order_release);
}

// Repeated rounds: a round starts once every test of the one before has
// ended (a test never runs twice at once); the tests under way and the
// end of the rounds are kept under mut_current_test.
pthread_cond_t round_ended = PTHREAD_COND_INITIALIZER;
size_t tests_under_way = 0;
bool rounds_over = false;

bool round_may_follow(size_t size) {
    if (rounds_over || size == 0 || rounds.stopped) return false;
    return repeat < 0 || rounds.round < static_cast<uint64_t>(repeat);
}

// The next test to run, or null when the queue is empty (or --fail-fast
// stopped the run).
Entry *take_next() {
    const RunOrder &order = *queue;
    pthread_mutex_lock(&test_t_mut_current_test);
    Entry *entry = nullptr;
    for (;;) {
        const size_t next = queue_cursor.load(std::memory_order_relaxed);
        if (next < order.size()) {
            if (stop_requested()) {
                if (!rounds.stopped) book_stop(order.size());
                set_cursor(order.size());
                pthread_cond_broadcast(&round_ended);
                break;
            }
            entry = &entry_at(order[next]);
            set_cursor(next + 1);
            ++rounds.ran;
            // Only a later round waits for the tests under way.
            if (repeat != 1) ++tests_under_way;
            break;
        }
        if (!round_may_follow(order.size())) break;
        if (tests_under_way > 0) {
            pthread_cond_wait(&round_ended, &test_t_mut_current_test);
            continue;
        }
        if (!next_round_due(rounds.round, order.size()) || stop_requested()) {
            if (stop_requested()) book_stop(order.size());
            rounds_over = true;
            pthread_cond_broadcast(&round_ended);
            break;
        }
        begin_round(rounds.round + 1);
        set_cursor(0);
        pthread_cond_broadcast(&round_ended);
    }
    pthread_mutex_unlock(&test_t_mut_current_test);
    return entry;
}

void test_done() {
    if (repeat == 1) return;
    // The next round waits for this test: its lines come before that round's.
    publish_worker_output();
    pthread_mutex_lock(&test_t_mut_current_test);
    if (--tests_under_way == 0) pthread_cond_broadcast(&round_ended);
    pthread_mutex_unlock(&test_t_mut_current_test);
}

}  // namespace
}  // namespace test_t

void test_t_init_parallel_test_(void) {
    if (test_t_savelog != nullptr) test_t_ordered = true;
    test_t_progress = test_t_ordered && !test_t::tap;
    test_t_is_parallel_nb = true;
    test_t::build_run_table();
    test_t::queue = &test_t::run_order();
    if (!test_t::allocate_tables(test_t_parallel_nb)) test_t::reject_option_value();
    const int64_t n = test_t_parallel_nb;
    snprintf(test_t_log_name_file_thrd[n], test_t::log_name_size, "log_principal_thread_%ld_id_%ld",
             static_cast<long>(n), static_cast<long>(pthread_self()));
    test_t_f_ou_th[n] = test_t::open_slot_log(test_t::slot_logs[n], test_t_log_name_file_thrd[n], test_t_removelog);
    test_t::record_identity(n);
    test_t::set_cursor(0);
    for (pthread_mutex_t *mutex : test_t::all_mutexes) pthread_mutex_init(mutex, nullptr);
    test_t::parallel_run_active.store(true, std::memory_order_release);
}

void test_t_final_parallel_test_(void) {
    using namespace test_t;
    const int64_t n = test_t_parallel_nb;
    parallel_run_active.store(false, std::memory_order_release);
    current_slot = unknown_slot;
    for (int64_t i = 0; i < n; ++i) clear_failed_list(&test_t_thread_test_failed_l[i]);
    for (pthread_mutex_t *mutex : all_mutexes) pthread_mutex_destroy(mutex);
    merge_and_save_logs(n);
    release_tables();
}

void test_t_execute_test_parallel(int64_t slot) {
    while (test_t::Entry *entry = test_t::take_next()) {
        const test_t::survive::GateScope gate(test_t::survive::isolate);
        test_t::run_entry(*entry, slot);
        test_t::test_done();
    }
}

void *test_t_run_parallel_tests(void *slot_number) {
    const int64_t slot = *static_cast<int64_t *>(slot_number);
    test_t::record_identity(slot);
    test_t::SuppliedWriter supplied(test_t::slot_logs[slot]);
    test_t::survive::arm_thread();
    // Each worker buffers its own lines, which spares the workers one
    // shared stdio lock; a terminal gets them as a pipe does.
    const bool own_output = !test_t_ordered;
    if (own_output) test_t::open_worker_output();
    struct timespec start;
    test_t_head_parallel_run(&start, slot);
    test_t_execute_test_parallel(slot);
    test_t::survive::stop_server();
    test_t_stat_end_parallel_run(
        test_t_count_fail_thread[slot] + test_t_count_pass_thread[slot] + test_t::take_skipped_on_thread(), start,
        slot);
    if (own_output) test_t::close_worker_output();
    test_t::survive::disarm_thread();
    // A thread started after this one has ended may be given its id: that
    // thread is not this worker, and its lines do not go to this slot.
    test_t::slot_recorded[slot].store(false, std::memory_order_release);
    return nullptr;
}

void test_t_run_all_tests_parallel(int64_t workers) {
    test_t_parallel_nb = workers;
    test_t_init_parallel_test_();
    test_t::tests_under_way = 0;
    test_t::rounds_over = false;
    test_t::start_rounds();
    struct timespec start;
    test_t_head_all_parallel_run(&start);
    test_t::begin_round(1);
    fflush(stdout);  // the header comes before what the workers write to the descriptor
    // Forked while the main thread is the run's only one; a worker with
    // no test to take needs none.
    if (test_t::survive::isolate) {
        const uint64_t tests = test_t::count_selected();
        test_t::survive::start_servers(tests < static_cast<uint64_t>(workers) ? static_cast<int64_t>(tests)
                                                                              : workers);
    }

    pthread_t bar;
    bool bar_started = false;
    if (test_t_progress && test_t::count_selected() > 0) {
        const int error = pthread_create(&bar, nullptr, test_t_run_progress_tests, nullptr);
        if (error == 0)
            bar_started = true;
        else
            fprintf(stderr, "test_t: cannot start the progress bar: %s; running without it\n",
                    strerror(error));
    }

    pthread_t *threads = test_t::worker_threads;
    int64_t *slots = test_t::worker_slots;
    int64_t started = 0;
    // An ordered run's main thread only waits for the workers: it makes
    // their logs' memory ahead of them meanwhile, on a processor of its
    // own. Not under --isolate, whose forks would copy-protect it for nothing.
    const bool supplied =
        test_t_ordered && !test_t::survive::isolate && test_t::begin_chunk_supply(workers);
    for (int64_t i = 0; i < workers; ++i) {
        slots[i] = i;
        const int error = pthread_create(&threads[i], nullptr, test_t_run_parallel_tests, &slots[i]);
        if (error != 0) {
            fprintf(stderr, "test_t: cannot start worker thread %ld: %s; running on %ld %s\n",
                    static_cast<long>(i), strerror(error), static_cast<long>(i > 0 ? i : 1),
                    i > 0 ? "started workers" : "worker, the main thread");
            break;
        }
        ++started;
    }
    if (started == 0) {
        // No worker could start: the main thread takes worker 0's part.
        const int64_t own = test_t::current_slot;
        test_t_run_parallel_tests(&slots[0]);
        test_t::current_slot = own;
    }
    if (supplied && started > 0) test_t::supply_chunks(test_t::slot_logs, static_cast<size_t>(workers), started);
    for (int64_t i = 0; i < started; ++i) pthread_join(threads[i], nullptr);
    test_t::survive::stop_servers();
    if (bar_started) {
        test_t::wake_progress();
        pthread_join(bar, nullptr);
    }

    test_t_stat_end_all_parallel_run(test_t::tests_in_summary(test_t::count_selected()), start);
    test_t_final_parallel_test_();
}
