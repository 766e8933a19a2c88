// The parallel run: N workers take tests from one shared cursor; each
// slot (worker i, the main thread N) has its log; the logs are merged at
// the end in slot order.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "internal.h"
#include "report/junit.h"
#include "report/slot_log.h"

FILE **f_ou_th = nullptr;
char **log_name_file_thrd = nullptr;
pthread_t *id_thread_self = nullptr;
uint64_t *count_pass_test = nullptr;
uint64_t *count_fail_test = nullptr;
uint64_t *count_pass_thread = nullptr;
uint64_t *count_fail_thread = nullptr;
failed_node **thread_test_failed_l = nullptr;
pthread_mutex_t mut_global_list_fail;
pthread_mutex_t mut_current_test;
pthread_mutex_t mut_count_pass_global;
pthread_mutex_t mut_count_fail_global;
pthread_mutex_t mut_count_pass_local;
pthread_mutex_t mut_count_fail_local;

std::atomic<func_node *> current_fn{nullptr};

namespace test_t {

std::atomic<bool> parallel_run_active{false};
thread_local int64_t current_slot = unknown_slot;
thread_local int64_t current_test = -1;
std::atomic<bool> *slot_recorded = nullptr;

namespace {

SlotLog *slot_logs = nullptr;
char *name_buffers = nullptr;

pthread_mutex_t *const all_mutexes[] = {&mut_global_list_fail,  &mut_current_test,
                                        &mut_count_pass_global, &mut_count_fail_global,
                                        &mut_count_pass_local,  &mut_count_fail_local};

constexpr size_t name_size = 256;

void record_identity(int64_t slot) {
    id_thread_self[slot] = pthread_self();
    slot_recorded[slot].store(true, std::memory_order_release);
    current_slot = slot;
}

void open_log(int64_t slot) {
    f_ou_th[slot] = open_slot_log(slot_logs[slot], log_name_file_thrd[slot]);
}

// The next selected node at or after `node`.
func_node *next_selected(func_node *node) {
    while (node != nullptr && !is_selected(node)) node = node->next;
    return node;
}

void release_tables() {
    delete[] slot_logs;
    delete[] slot_recorded;
    free(f_ou_th);
    free(log_name_file_thrd);
    free(name_buffers);
    free(id_thread_self);
    free(count_pass_test);
    free(count_fail_test);
    free(count_pass_thread);
    free(count_fail_thread);
    free(thread_test_failed_l);
    slot_logs = nullptr;
    slot_recorded = nullptr;
    f_ou_th = nullptr;
    log_name_file_thrd = nullptr;
    name_buffers = nullptr;
    id_thread_self = nullptr;
    count_pass_test = count_fail_test = count_pass_thread = count_fail_thread = nullptr;
    thread_test_failed_l = nullptr;
}

// Whether the tables of a run fit in the machine's memory; a worker count
// beyond that is refused before anything is allocated.
bool tables_fit(size_t slots, size_t tests) {
    const size_t per_slot = sizeof(FILE *) + sizeof(char *) + name_size + sizeof(pthread_t) +
                            sizeof(SlotLog) + sizeof(std::atomic<bool>) + 3 * sizeof(uint64_t) +
                            sizeof(pthread_t) + sizeof(int64_t);
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return true;  // unknown: let the allocator decide
    const uint64_t memory = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
    if (slots > memory / per_slot) return false;
    const uint64_t bytes = slots * per_slot;
    return tests <= (memory - bytes) / (2 * sizeof(uint64_t));
}

// Creates every table; false when one cannot be had (the counts are
// checked by calloc, so no size computation overflows).
bool allocate_tables(int64_t workers) {
    if (workers < 1 || static_cast<uint64_t>(workers) >= SIZE_MAX / name_size) return false;
    const size_t slots = static_cast<size_t>(workers) + 1;
    const size_t tests = count_tests > 0 ? static_cast<size_t>(count_tests) : 1;
    if (!tables_fit(slots, tests)) return false;
    f_ou_th = static_cast<FILE **>(calloc(slots, sizeof(FILE *)));
    log_name_file_thrd = static_cast<char **>(calloc(slots, sizeof(char *)));
    name_buffers = static_cast<char *>(calloc(slots, name_size));
    id_thread_self = static_cast<pthread_t *>(calloc(slots, sizeof(pthread_t)));
    count_pass_test = static_cast<uint64_t *>(calloc(tests, sizeof(uint64_t)));
    count_fail_test = static_cast<uint64_t *>(calloc(tests, sizeof(uint64_t)));
    count_pass_thread = static_cast<uint64_t *>(calloc(slots - 1, sizeof(uint64_t)));
    count_fail_thread = static_cast<uint64_t *>(calloc(slots - 1, sizeof(uint64_t)));
    thread_test_failed_l = static_cast<failed_node **>(calloc(slots - 1, sizeof(failed_node *)));
    slot_logs = new (std::nothrow) SlotLog[slots];
    slot_recorded = new (std::nothrow) std::atomic<bool>[slots];
    if (!f_ou_th || !log_name_file_thrd || !name_buffers || !id_thread_self || !count_pass_test ||
        !count_fail_test || !count_pass_thread || !count_fail_thread || !thread_test_failed_l ||
        !slot_logs || !slot_recorded) {
        release_tables();
        return false;
    }
    for (size_t i = 0; i < slots; ++i) {
        log_name_file_thrd[i] = name_buffers + i * name_size;
        slot_recorded[i].store(false, std::memory_order_relaxed);
    }
    return true;
}

// False when `to` took less than the whole text.
bool write_all(FILE *to, const std::string &text) {
    return to == nullptr || text.empty() || fwrite(text.data(), 1, text.size(), to) == text.size();
}

}  // namespace
}  // namespace test_t

void init_parallel_test_(void) {
    if (savelog != nullptr) ordered = true;
    progress = ordered;
    is_parallel_nb = true;
    if (!test_t::allocate_tables(parallel_nb)) test_t::reject_option_value();
    const int64_t n = parallel_nb;
    snprintf(log_name_file_thrd[n], test_t::name_size, "log_principal_thread_%ld_id_%ld",
             static_cast<long>(n), static_cast<long>(pthread_self()));
    test_t::open_log(n);
    test_t::record_identity(n);
    current_fn.store(test_t::next_selected(f_beging), std::memory_order_release);
    for (pthread_mutex_t *mutex : test_t::all_mutexes) pthread_mutex_init(mutex, nullptr);
    test_t::parallel_run_active.store(true, std::memory_order_release);
}

void final_parallel_test_(void) {
    using namespace test_t;
    const int64_t n = parallel_nb;
    parallel_run_active.store(false, std::memory_order_release);
    current_slot = unknown_slot;
    for (int64_t i = 0; i < n; ++i) clear_failed_list(&thread_test_failed_l[i]);
    for (pthread_mutex_t *mutex : all_mutexes) pthread_mutex_destroy(mutex);

    FILE *save = nullptr;
    if (savelog != nullptr) {
        save = fopen(savelog, "w+");
        if (save == nullptr)
            fprintf(stderr, "test_t: cannot open save file '%s': %s\n", savelog, strerror(errno));
    }
    bool save_complete = savelog == nullptr || save != nullptr;
    fflush(stdout);
    for (int64_t i = 0; i <= n; ++i) {
        close_slot_log(slot_logs[i], f_ou_th[i]);
        f_ou_th[i] = nullptr;
        write_all(stdout, slot_logs[i].kept);
        if (!write_all(save, slot_logs[i].kept)) save_complete = false;
    }
    fflush(stdout);
    if (save != nullptr) {
        const int error = (fflush(save) != 0 || ferror(save)) ? errno : 0;
        if (fclose(save) != 0 || error != 0) save_complete = false;
        if (!save_complete)
            fprintf(stderr, "test_t: cannot write save file '%s' in full: %s\n", savelog,
                    strerror(error ? error : errno));
    }
    if (removelog) {
        if (!save_complete) {
            fprintf(stderr, "test_t: the logs are kept, since the save file is incomplete\n");
        } else {
            for (int64_t i = 0; i <= n; ++i)
                if (slot_logs[i].created) remove(log_name_file_thrd[i]);
        }
    }
    release_tables();
}

void head_all_parallel_run(struct timespec *start) {
    *start = test_t::now();
    test_t::report_line("========== Running tests on %ld threads\n",
                        TEST_T_PASS "==========" TEST_T_RESET " Running tests on %ld threads\n",
                        static_cast<long>(parallel_nb));
}

void head_parallel_run(struct timespec *start, int64_t slot) {
    const long id = static_cast<long>(pthread_self());
    snprintf(log_name_file_thrd[slot], test_t::name_size, "log_thread_%ld_id_%ld",
             static_cast<long>(slot), id);
    test_t::open_log(slot);
    *start = test_t::now();
    test_t::report_line(
        "========== Running tests on thread[%ld] ========== ==threadID== %ld \n",
        TEST_T_PASS "==========" TEST_T_RESET " Running tests on thread[%ld] ========== ==threadID== %ld \n",
        static_cast<long>(slot), id);
}

void begin_execute_func_parallel(const char *label, struct timespec *start, int64_t slot) {
    *start = test_t::now();
    test_t::report_line("====== RUN %s on thread[%ld]\n",
                        TEST_T_PASS "====== RUN" TEST_T_RESET " %s on thread[%ld]\n", label,
                        static_cast<long>(slot));
    test_t::junit::begin_case(label);
    // Everything printed so far survives a body that crashes.
    if (test_t::worker_output() != nullptr)
        test_t::publish_worker_output();
    else
        fflush(test_t::report_stream());
}

void end_execute_func_parallel(const char *label, struct timespec start, int64_t slot) {
    const struct timespec end = test_t::now();
    const test_t::Duration d = test_t::duration_since(start, end);
    const int64_t n = extract_num__f(label);
    const bool known = n >= 0 && static_cast<uint64_t>(n) < count_tests;
    const uint64_t passed = known ? count_pass_test[n] : 0;
    const uint64_t failed = known ? count_fail_test[n] : 0;
    test_t::junit::end_case(label, start, end, failed);
    if (failed != 0) {
        test_t::raise_counter(count_fail_global, mut_count_fail_global);
        append_failed_list(&thread_test_failed_l[slot], label);
        ++count_fail_thread[slot];
        pthread_mutex_lock(&mut_global_list_fail);
        append_failed_list(&failed_l, label);
        pthread_mutex_unlock(&mut_global_list_fail);
        test_t::report_line(
            "===== FAIL %lu tests failed from %s on thread[%ld], %ld tests failed on thread[%ld]\n",
            TEST_T_FAIL "===== FAIL" TEST_T_RESET
                        " %lu tests failed from %s on thread[%ld], %ld tests failed on thread[%ld]\n",
            static_cast<unsigned long>(failed), label, static_cast<long>(slot),
            static_cast<long>(count_fail_thread[slot]), static_cast<long>(slot));
    } else {
        ++count_pass_thread[slot];
        test_t::raise_counter(count_pass_global, mut_count_pass_global);
    }
    // The DONE line: red after a failure, green after a pass.
    test_t::report_line("===== DONE %lu tests passed from %s (%s), on thread[%ld]\n\n",
                        failed != 0 ? TEST_T_FAIL "===== DONE" TEST_T_RESET
                                                  " %lu tests passed from %s (%s), on thread[%ld]\n\n"
                                    : TEST_T_PASS "===== DONE" TEST_T_RESET
                                                  " %lu tests passed from %s (%s), on thread[%ld]\n\n",
                        static_cast<unsigned long>(passed), label, d.text, static_cast<long>(slot));
}

void stat_end_parallel_run(uint64_t tests, struct timespec start, int64_t slot) {
    const struct timespec end = test_t::now();
    const test_t::Duration d = test_t::duration_since(start, end);
    test_t::report_line("========== %lu tests ran on thread[%ld]. (%s total)%s\n",
                        TEST_T_PASS "==========" TEST_T_RESET
                                    " %lu tests ran on thread[%ld]. (%s total)%s\n",
                        static_cast<unsigned long>(tests), static_cast<long>(slot), d.text,
                        d.total_tail);
    test_t::report_line("===== PASS %lu tests passed on thread[%ld]\n",
                        TEST_T_PASS "===== PASS" TEST_T_RESET " %lu tests passed on thread[%ld]\n",
                        static_cast<unsigned long>(count_pass_thread[slot]), static_cast<long>(slot));
    if (thread_test_failed_l[slot] == nullptr) return;
    test_t::report_line("===== FAIL %lu tests failed on thread[%ld], listed below:\n",
                        TEST_T_FAIL "===== FAIL" TEST_T_RESET
                                    " %lu tests failed on thread[%ld], listed below:\n",
                        static_cast<unsigned long>(count_fail_thread[slot]), static_cast<long>(slot));
    list_failed_test(thread_test_failed_l[slot]);
}

void stat_end_all_parallel_run(uint64_t tests, struct timespec start) {
    const struct timespec end = test_t::now();
    const test_t::Duration d = test_t::duration_since(start, end);
    test_t::report_line("========== %lu tests ran on %ld threads. (%s total)%s\n",
                        TEST_T_PASS "==========" TEST_T_RESET
                                    " %lu tests ran on %ld threads. (%s total)%s\n",
                        static_cast<unsigned long>(tests), static_cast<long>(parallel_nb), d.text,
                        d.total_tail);
    test_t::report_run_verdicts();
}

void execute_test_parallel(int64_t slot) {
    for (;;) {
        pthread_mutex_lock(&mut_current_test);
        func_node *node = current_fn.load(std::memory_order_relaxed);
        if (node == nullptr) {
            pthread_mutex_unlock(&mut_current_test);
            return;
        }
        current_fn.store(test_t::next_selected(node->next), std::memory_order_release);
        pthread_mutex_unlock(&mut_current_test);

        test_t::current_test = extract_num__f(node->label);
        struct timespec start;
        begin_execute_func_parallel(node->label, &start, slot);
        test_t::run_body(node->func, node->label);
        end_execute_func_parallel(node->label, start, slot);
        test_t::current_test = -1;
    }
}

void *run_parallel_tests(void *slot_number) {
    const int64_t slot = *static_cast<int64_t *>(slot_number);
    test_t::record_identity(slot);
    // On a terminal, lines show as they come; otherwise each worker buffers
    // its own, which spares the workers one shared stdio lock.
    const bool own_output = !ordered && !isatty(STDOUT_FILENO);
    if (own_output) test_t::open_worker_output();
    struct timespec start;
    head_parallel_run(&start, slot);
    execute_test_parallel(slot);
    stat_end_parallel_run(count_fail_thread[slot] + count_pass_thread[slot], start, slot);
    if (own_output) test_t::close_worker_output();
    return nullptr;
}

void run_all_tests_parallel(int64_t workers) {
    parallel_nb = workers;
    init_parallel_test_();
    struct timespec start;
    head_all_parallel_run(&start);
    fflush(stdout);  // the header comes before what the workers write to the descriptor

    pthread_t bar;
    bool bar_started = false;
    if (progress && test_t::count_selected() > 0) {
        const int error = pthread_create(&bar, nullptr, run_progress_tests, nullptr);
        if (error == 0)
            bar_started = true;
        else
            fprintf(stderr, "test_t: cannot start the progress bar: %s; running without it\n",
                    strerror(error));
    }

    std::vector<pthread_t> threads(static_cast<size_t>(workers));
    std::vector<int64_t> slots(static_cast<size_t>(workers));
    int64_t started = 0;
    for (int64_t i = 0; i < workers; ++i) {
        slots[i] = i;
        const int error = pthread_create(&threads[i], nullptr, run_parallel_tests, &slots[i]);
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
        run_parallel_tests(&slots[0]);
        test_t::current_slot = own;
    }
    for (int64_t i = 0; i < started; ++i) pthread_join(threads[i], nullptr);
    if (bar_started) pthread_join(bar, nullptr);

    stat_end_all_parallel_run(test_t::count_selected(), start);
    final_parallel_test_();
}
