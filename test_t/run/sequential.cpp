// The sequential run: header, one RUN/DONE pair per test, summary.
#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <exception>

#include "internal.h"
#include "report/junit.h"

uint64_t count_pass_local = 0;
uint64_t count_fail_local = 0;
uint64_t count_pass_global = 0;
uint64_t count_fail_global = 0;
failed_node *failed_l = nullptr;

namespace test_t {

bool run_body(void (*body)(void), const char *label) {
    std::string what;
    try {
        body();
        return true;
    } catch (abi::__forced_unwind &) {
        throw;  // thread cancellation must go on unwinding
    } catch (const std::exception &e) {
        what = e.what();
    } catch (...) {
        what = "unknown exception";
    }
    junit::add_failure("exception: " + what);
    report_line("===== EXCEPTION %s %s\n", TEST_T_FAIL "===== EXCEPTION %s %s\n" TEST_T_RESET,
                label, what.c_str());
    // One failed check of the test, counted where its checks count.
    expected_false_f_name(true, label);
    return false;
}

void report_run_verdicts() {
    report_line("===== PASS %lu tests\n", TEST_T_PASS "===== PASS" TEST_T_RESET " %lu tests\n",
                static_cast<unsigned long>(count_pass_global));
    if (failed_l == nullptr) return;
    report_line("===== FAIL %lu tests, listed below:\n",
                TEST_T_FAIL "===== FAIL" TEST_T_RESET " %lu tests, listed below:\n",
                static_cast<unsigned long>(count_fail_global));
    list_failed_test(failed_l);
    report_line("\n%ld FAILED TESTS \n", TEST_T_RESET "\n%ld FAILED TESTS \n",
                static_cast<long>(count_fail_global));
}

void clear_failed_list(failed_node **head) {
    failed_node *node = *head;
    while (node != nullptr) {
        failed_node *next = node->next;
        free(node->label);
        free(node);
        node = next;
    }
    *head = nullptr;
}

}  // namespace test_t

void append_failed_list(failed_node **head, const char *label) {
    failed_node *node = static_cast<failed_node *>(malloc(sizeof(failed_node)));
    node->label = strdup(label);
    node->next = nullptr;
    failed_node **link = head;
    while (*link != nullptr) link = &(*link)->next;
    *link = node;
}

void list_failed_test(failed_node *first) {
    const int64_t slot =
        test_t::parallel_run_active.load(std::memory_order_acquire) ? test_t::calling_slot() : -1;
    const bool on_worker = slot >= 0 && slot < parallel_nb;
    for (failed_node *node = first; node != nullptr; node = node->next) {
        if (on_worker)
            test_t::report_line("===== FAIL %s, on thread[%ld]\n",
                                TEST_T_FAIL "===== FAIL" TEST_T_RESET " %s, on thread[%ld]\n",
                                node->label, static_cast<long>(slot));
        else
            test_t::report_line("===== FAIL %s\n", TEST_T_FAIL "===== FAIL" TEST_T_RESET " %s\n",
                                node->label);
    }
    test_t::report_line("==========%s\n", TEST_T_RESET "==========" TEST_T_RESET "%s\n", "");
}

void head_run(uint64_t count, struct timespec *start) {
    *start = test_t::now();
    test_t::report_line("========== Running %lu tests.\n",
                        TEST_T_PASS "==========" TEST_T_RESET " Running %lu tests.\n",
                        static_cast<unsigned long>(count));
}

void begin_execute_func(const char *label, struct timespec *start) {
    *start = test_t::now();
    test_t::report_line("====== RUN %s\n", TEST_T_PASS "====== RUN" TEST_T_RESET " %s\n", label);
    count_pass_local = 0;
    count_fail_local = 0;
    test_t::junit::begin_case(label);
    // Everything printed so far survives a body that crashes.
    fflush(test_t::report_stream());
}

void end_execute_func(const char *label, struct timespec start) {
    const struct timespec end = test_t::now();
    const test_t::Duration d = test_t::duration_since(start, end);
    test_t::junit::end_case(label, start, end, count_fail_local);
    const bool failed = count_fail_local != 0;
    if (failed) {
        ++count_fail_global;
        append_failed_list(&failed_l, label);
        test_t::report_line("===== FAIL %lu tests failed from %s\n",
                            TEST_T_FAIL "===== FAIL" TEST_T_RESET " %lu tests failed from %s\n",
                            static_cast<unsigned long>(count_fail_local), label);
    } else {
        ++count_pass_global;
    }
    // The DONE line: red after a failure, green after a pass.
    test_t::report_line("===== DONE %lu tests passed from %s (%s)\n\n",
                        failed ? TEST_T_FAIL "===== DONE" TEST_T_RESET " %lu tests passed from %s (%s)\n\n"
                               : TEST_T_PASS "===== DONE" TEST_T_RESET " %lu tests passed from %s (%s)\n\n",
                        static_cast<unsigned long>(count_pass_local), label, d.text);
}

void stat_end_run(uint64_t count, struct timespec start) {
    const struct timespec end = test_t::now();
    const test_t::Duration d = test_t::duration_since(start, end);
    test_t::report_line("========== %lu tests ran. (%s total)\n",
                        TEST_T_PASS "==========" TEST_T_RESET " %lu tests ran. (%s total)\n",
                        static_cast<unsigned long>(count), d.text);
    test_t::report_run_verdicts();
}

// Runs one test as every sequential runner does.
void test_t::execute_node(const func_node *node) {
    struct timespec start;
    begin_execute_func(node->label, &start);
    test_t::run_body(node->func, node->label);
    end_execute_func(node->label, start);
}

void execute_all(func_node *first) {
    for (func_node *node = first; node != nullptr; node = node->next)
        if (test_t::is_selected(node)) test_t::execute_node(node);
}

void run_all_tests(void) {
    struct timespec start;
    const uint64_t count = test_t::count_selected();
    head_run(count, &start);
    execute_all(f_beging);
    stat_end_run(count, start);
}
