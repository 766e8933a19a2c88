// The run list, the test numbers, the identity lookup and the entry point.
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "junit.h"
#include "report/std_streams.h"

func_node *f_beging = nullptr;
uint64_t count_tests = 0;

void append_func(void (*func)(void), const char *label) {
    static func_node *f_static = nullptr;
    func_node *node = static_cast<func_node *>(malloc(sizeof(func_node)));
    node->label = strdup(label);
    node->func = func;
    node->next = nullptr;
    if (f_beging == nullptr) {
        f_beging = node;
        atexit(purge_tests);
    } else {
        f_static->next = node;
    }
    f_static = node;
    ++count_tests;
}

int64_t extract_num__f(const char *text) {
    if (text == nullptr) return 0;
    test_t::BackwardNumber number;
    for (size_t i = strlen(text); i-- > 0;) {
        const char c = text[i];
        if (c == '|')
            number = test_t::BackwardNumber{};
        else if (c >= '0' && c <= '9')
            number.add_digit(c);
        else if (c == ' ' || c == '_' || c == '=')
            break;
    }
    // A number too large for any test is no test's number.
    return number.overflow ? -1 : number.sum;
}

void clear_all_func(func_node **head) {
    if (head == nullptr) return;
    func_node *node = *head;
    while (node != nullptr) {
        func_node *next = node->next;
        free(node->label);
        free(node);
        node = next;
    }
}

void purge_tests(void) {
    // A body that ends the program during a parallel run leaves workers
    // that may still read the list: the process ends without releasing it.
    if (test_t::parallel_run_active.load(std::memory_order_acquire)) return;
    func_node *head = f_beging;
    clear_all_func(&head);
    f_beging = nullptr;
}

int64_t id_of_thread_executed(void) {
    const pthread_t self = pthread_self();
    if (id_thread_self != nullptr && test_t::slot_recorded != nullptr) {
        for (int64_t i = 0; i <= parallel_nb; ++i) {
            if (test_t::slot_recorded[i].load(std::memory_order_acquire) &&
                pthread_equal(id_thread_self[i], self))
                return i;
        }
    }
    fprintf(stderr, "%s:%d:%s(): something wrong on %s\n", __FILE__, __LINE__,
            "id_of_thread_executed", "id_of_thread_executed");
    return -1;
}

namespace {

void list_all_tests() {
    for (const func_node *node = f_beging; node != nullptr; node = node->next)
        printf("%ld\t%s\n", static_cast<long>(extract_num__f(node->label)),
               test_t::test_name(node->label).c_str());
}

// Test numbers count the TEST declarations of one file: a program whose
// tests stand in several files has numbers that are not positions.
bool numbers_are_positions() {
    int64_t position = 0;
    for (const func_node *node = f_beging; node != nullptr; node = node->next, ++position) {
        if (extract_num__f(node->label) != position) {
            fprintf(stderr,
                    "test_t: the test at position %ld is labelled '%s': all TEST declarations of "
                    "a program belong in one source file%s\n",
                    static_cast<long>(position), node->label,
                    is_parallel_nb ? "; running sequentially" : "");
            return false;
        }
    }
    return true;
}

}  // namespace

void run_all_tests_args(int argc, char **argv) {
    test_t::guard_std_descriptors();
    parse_options(argc, argv);
    if (help) usage(argc, argv);
    if (test_t::list_tests) {
        list_all_tests();
        return;
    }
    const bool dense = numbers_are_positions();
    bool none_selected = false;
    if (test_t::filter_patterns != nullptr) {
        test_t::set_filter(test_t::filter_patterns);
        if (test_t::count_selected() == 0) {
            fprintf(stderr, "test_t: the filter '%s' selects no test\n", test_t::filter_patterns);
            none_selected = true;
        }
    }
    if (test_t::junit_path != nullptr) test_t::junit::prepare();
    const struct timespec start = test_t::now();
    if (is_parallel_nb && dense)
        run_all_tests_parallel(parallel_nb);
    else
        run_all_tests();
    const struct timespec end = test_t::now();
    if (test_t::junit_path != nullptr)
        test_t::junit::write(test_t::junit_path, argc > 0 ? argv[0] : nullptr,
                             diff_timespec_seconds(end, start));
    if (test_t::exit_status) {
        const bool output_lost = test_t::stdout_failed();  // flushes standard output
        exit(count_fail_global != 0 || none_selected || output_lost ? 1 : 0);
    }
}
