// The run list, the test numbers and the identity lookup.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/label.h"
#include "core/number.h"
#include "run/parallel/state.h"
#include "test_t_api.h"

func_node *f_beging = nullptr;
uint64_t count_tests = 0;

namespace {

// A test's number is its position in the run list. A label of the TEST
// form whose number is not the position (a program whose tests stand in
// several files, whose declarations each count from 0; or a file that
// used __COUNTER__ before its tests) is written anew with the position.
char *label_at(const char *label, uint64_t position) {
    const size_t size = strlen(label);
    const int64_t number = extract_num__f(label);
    if (number >= 0 && static_cast<uint64_t>(number) == position) return strdup(label);
    if (strncmp(label, "TEST(", 5) != 0 || size == 0 || label[size - 1] != '|') return strdup(label);
    const char *last = test_t::last_label_separator(label);
    if (last == nullptr) return strdup(label);
    std::string text(label, static_cast<size_t>(last - label) + test_t::label_separator_size);
    text += std::to_string(position);
    text += '|';
    return strdup(text.c_str());
}

}  // namespace

void append_func(void (*func)(void), const char *label) {
    static func_node *f_static = nullptr;
    func_node *node = static_cast<func_node *>(malloc(sizeof(func_node)));
    node->label = label_at(label, count_tests);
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
