// The run list, the test numbers and the identity lookup.
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "core/label.h"
#include "core/number.h"
#include "core/run_list.h"
#include "run/parallel/state.h"
#include "survive/survive.h"
#include "test_t_api.h"

test_t_func_node *test_t_f_beging = nullptr;
uint64_t test_t_count_tests = 0;

namespace {

// The run list's pages: a chain of mappings, from 64 KiB doubling up to
// 1 MiB, each filled from its start. Plain pointers, set up by the first
// registration before main.
struct ListPage {
    ListPage *next;
    size_t size;  // of the mapping
    size_t used;  // bytes given out, this header included
};
ListPage *list_pages = nullptr;
// The page that held the last address looked up: the nodes and labels of
// a list walked in order lie in the same page, one page after another.
const ListPage *last_found = nullptr;
// The nodes and labels of the run list that came from the heap, when its
// pages could not be had.
size_t run_list_heap_parts = 0;

char *copy_text(const char *text, size_t size) {
    char *copy = static_cast<char *>(test_t::run_list_memory(size + 1));
    if (copy == nullptr) return nullptr;
    memcpy(copy, text, size);
    copy[size] = '\0';
    return copy;
}

// A test's number is its position in the run list. A label of the TEST
// form whose number is not the position (a program whose tests stand in
// several files, whose declarations each count from 0; or a file that
// used __COUNTER__ before its tests) is written anew with the position.
char *label_at(const char *label, uint64_t position) {
    const size_t size = strlen(label);
    const int64_t number = test_t_extract_num__f(label);
    if (number >= 0 && static_cast<uint64_t>(number) == position) return copy_text(label, size);
    if (strncmp(label, "TEST(", 5) != 0 || size == 0 || label[size - 1] != '|')
        return copy_text(label, size);
    const char *last = test_t::last_label_separator(label);
    if (last == nullptr) return copy_text(label, size);
    std::string text(label, static_cast<size_t>(last - label) + test_t::label_separator_size);
    text += std::to_string(position);
    text += '|';
    return copy_text(text.data(), text.size());
}

void release_run_list_pages() {
    last_found = nullptr;
    while (list_pages != nullptr) {
        ListPage *next = list_pages->next;
        test_t::unwatch_pages(list_pages, list_pages->size);
        munmap(list_pages, list_pages->size);
        list_pages = next;
    }
}

}  // namespace

namespace test_t {

void *run_list_memory(size_t size) {
    constexpr size_t align = alignof(std::max_align_t);
    size = (size + align - 1) / align * align;
    constexpr size_t head = (sizeof(ListPage) + align - 1) / align * align;
    if (list_pages == nullptr || list_pages->used + size > list_pages->size) {
        size_t bytes = list_pages == nullptr ? 64 * 1024
                       : list_pages->size < 1024 * 1024 ? list_pages->size * 2
                                                        : list_pages->size;
        if (bytes < head + size) bytes = test_t::page_rounded(head + size);
        void *memory =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return nullptr;
        test_t::watch_pages(memory, bytes);
        ListPage *fresh = static_cast<ListPage *>(memory);
        fresh->next = list_pages;
        fresh->size = bytes;
        fresh->used = head;
        list_pages = fresh;
    }
    void *memory = reinterpret_cast<char *>(list_pages) + list_pages->used;
    list_pages->used += size;
    return memory;
}

bool in_run_list_pages(const void *memory) {
    const char *at = static_cast<const char *>(memory);
    const auto holds = [at](const ListPage *p) {
        const char *begin = reinterpret_cast<const char *>(p);
        return at >= begin && at < begin + p->size;
    };
    if (last_found != nullptr && holds(last_found)) return true;
    for (const ListPage *p = list_pages; p != nullptr; p = p->next) {
        if (holds(p)) {
            last_found = p;
            return true;
        }
    }
    return false;
}

bool keep_run_list_out_of_children() {
    for (ListPage *p = list_pages; p != nullptr; p = p->next)
        if (madvise(p, p->size, MADV_DONTFORK) != 0) return false;
    return true;
}

}  // namespace test_t

namespace {

// The source places of the registered tests: each covers the positions
// from `first` to the next place's (a table registers several rows at
// once). Made by the first registration that notes one.
struct Place {
    uint64_t first;
    const char *file;
    int line;
};
std::vector<Place> *places = nullptr;
uint64_t placed_up_to = 0;

}  // namespace

void test_t_note_place(const char *file, int line) {
    if (test_t_count_tests == placed_up_to) return;
    if (places == nullptr) places = new std::vector<Place>;
    places->push_back(Place{placed_up_to, file, line});
    placed_up_to = test_t_count_tests;
}

namespace test_t {

bool test_place(uint64_t position, const char *&file, int &line) {
    if (places == nullptr || position >= placed_up_to) return false;
    // The last place that starts at or before the position.
    const auto after = std::upper_bound(places->begin(), places->end(), position,
                                        [](uint64_t p, const Place &place) { return p < place.first; });
    if (after == places->begin()) return false;
    file = (after - 1)->file;
    line = (after - 1)->line;
    return true;
}

}  // namespace test_t

void test_t_append_func(void (*func)(void), const char *label) {
    static test_t_func_node *f_static = nullptr;
    test_t_func_node *node = static_cast<test_t_func_node *>(test_t::run_list_memory(sizeof(test_t_func_node)));
    if (node == nullptr) {
        node = static_cast<test_t_func_node *>(malloc(sizeof(test_t_func_node)));
        ++run_list_heap_parts;
    }
    node->label = label_at(label, test_t_count_tests);
    if (node->label == nullptr) {
        node->label = strdup(label);
        ++run_list_heap_parts;
    }
    node->func = func;
    node->next = nullptr;
    if (test_t_f_beging == nullptr) {
        test_t_f_beging = node;
        atexit(test_t_purge_tests);
    } else {
        f_static->next = node;
    }
    f_static = node;
    ++test_t_count_tests;
}

int64_t test_t_extract_num__f(const char *text) {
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

void test_t_clear_all_func(test_t_func_node **head) {
    if (head == nullptr) return;
    // The run list's pages hold all of it, unless some of it had to come
    // from the heap: they go at exit, as a whole.
    if (*head == test_t_f_beging && run_list_heap_parts == 0) return;
    test_t_func_node *node = *head;
    while (node != nullptr) {
        test_t_func_node *next = node->next;
        // What the list's own pages hold goes with them, at exit.
        if (!test_t::in_run_list_pages(node->label)) free(node->label);
        if (!test_t::in_run_list_pages(node)) free(node);
        node = next;
    }
}

void test_t_purge_tests(void) {
    // A body that ends the program during a parallel run leaves workers
    // that may still read the list: the process ends without releasing it.
    if (test_t::parallel_run_active.load(std::memory_order_acquire)) return;
    // A child of an isolated test that calls exit has no list: it is the
    // parent's.
    if (test_t::survive::in_child) return;
    test_t_func_node *head = test_t_f_beging;
    test_t_clear_all_func(&head);
    test_t_f_beging = nullptr;
    release_run_list_pages();
}

int64_t test_t_id_of_thread_executed(void) {
    const int64_t slot = test_t::slot_of_calling_thread();
    if (slot < 0)
        fprintf(stderr, "%s:%d:%s(): something wrong on %s\n", __FILE__, __LINE__,
                "id_of_thread_executed", "id_of_thread_executed");
    return slot;
}
