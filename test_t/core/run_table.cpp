#include "core/run_table.h"

#include <sys/mman.h>

#include <cstring>
#include <memory>
#include <new>

#include "core/cases.h"
#include "core/filter.h"
#include "core/label.h"
#include "core/options.h"
#include "core/run_control.h"
#include "core/run_list.h"
#include "core/thread_owned.h"
#include "survive/survive.h"

namespace test_t {

thread_local Entry *running_entry = nullptr;
bool keep_failures = false;

namespace {

// Heap-held so that the table needs no constructor before main.
EntryTable *entries = nullptr;
RunOrder *order = nullptr;
uint64_t selected = 0;
uint64_t disabled = 0;
uint64_t filter_selected = 0;
bool stale = false;

// "TEST(" name "): test N° n|": the name is what stands between.
std::string name_in_label(const char *label) {
    const char *begin = label + (strncmp(label, "TEST(", 5) == 0 ? 5 : 0);
    const char *last = last_label_separator(begin);
    return last != nullptr ? std::string(begin, last) : std::string(label);
}

// Whether the table's pages, and the run list's, are kept out of forked
// children.
bool kept_from_children = false;

// The pages of the table and of the run list, marked when a child is
// forked per test.
void keep_out_of_children() {
    if (!survive::isolate) return;
    // Marked or not (madvise may fail), from now on a child gets copies.
    if (entries->capacity() != 0)
        madvise(entries->data(), page_rounded(entries->capacity() * sizeof(Entry)), MADV_DONTFORK);
    if (order->capacity() != 0)
        madvise(order->data(), page_rounded(order->capacity() * sizeof(size_t)), MADV_DONTFORK);
    if (!kept_from_children) keep_run_list_out_of_children();
    kept_from_children = true;
}

}  // namespace

template <class T>
T *TablePages<T>::allocate(size_t count) {
    const size_t bytes = page_rounded(count * sizeof(T));
    void *pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    watch_pages(pages, bytes);  // an entry's strings are on the heap
    return static_cast<T *>(pages);
}

template <class T>
void TablePages<T>::deallocate(T *pages, size_t count) {
    const size_t bytes = page_rounded(count * sizeof(T));
    unwatch_pages(pages, bytes);
    munmap(pages, bytes);
}

template struct TablePages<Entry>;
template struct TablePages<size_t>;

Entry *entry_for_child(Entry *entry) {
    if (!kept_from_children || entry == nullptr || entries == nullptr) return entry;
    const Entry *begin = entries->data();
    if (entry < begin || entry >= begin + entries->capacity()) return entry;
    // The copies of the entry, its node and its label live on the heap,
    // which the child shares.
    struct ChildCopy {
        Entry entry;
        test_t_func_node node;
        std::string label;
    };
    thread_local ThreadOwned<std::unique_ptr<ChildCopy>> owned_copy;
    std::unique_ptr<ChildCopy> &copy = *owned_copy;
    if (copy == nullptr) copy.reset(new ChildCopy);
    copy->entry = *entry;
    copy->label = entry->node->label;
    copy->node = *entry->node;
    copy->node.label = &copy->label[0];
    copy->node.next = nullptr;
    copy->entry.node = &copy->node;
    return &copy->entry;
}

static bool table_current() { return entries != nullptr && !stale && entries->size() == test_t_count_tests; }

void build_run_table() {
    // A new filter or run order makes the table stale.
    if (table_current()) return;
    stale = false;
    if (entries == nullptr) {
        entries = new EntryTable;
        order = new RunOrder;
    }
    entries->clear();
    entries->reserve(static_cast<size_t>(test_t_count_tests));
    order->clear();
    selected = 0;
    disabled = 0;
    size_t position = 0;
    for (const test_t_func_node *node = test_t_f_beging; node != nullptr; node = node->next, ++position) {
        Entry entry;
        entry.node = node;
        entry.number = position;
        entry.name = name_in_label(node->label);
        entry.disabled = is_disabled_name(entry.name);
        test_place(position, entry.file, entry.line);
        entries->push_back(std::move(entry));
    }
    for (const CaseRow &row : table_rows()) {
        if (row.position >= entries->size()) continue;
        (*entries)[row.position].rows = row.array;
        (*entries)[row.position].row = row.row;
    }
    // Selected once every entry has its name and row: GoogleTest's names
    // are made of both.
    for (Entry &entry : *entries) {
        entry.selected = filters_select(entry);
        if (entry.selected && entry.disabled && !run_disabled) {
            entry.selected = false;
            ++disabled;
        }
        if (entry.selected) {
            ++selected;
            order->push_back(entry.number);
        }
    }
    filter_selected = selected;
    // The shard and the shuffle.
    arrange_run_order(*order, *entries);
    selected = order->size();
    keep_out_of_children();
}

void invalidate_run_table() { stale = true; }

size_t table_size() { return entries != nullptr ? entries->size() : 0; }

Entry &entry_at(size_t position) { return (*entries)[position]; }

uint64_t count_selected() {
    build_run_table();
    return selected;
}

uint64_t count_disabled() {
    build_run_table();
    return disabled;
}

uint64_t count_filter_selected() {
    build_run_table();
    return filter_selected;
}

const RunOrder &run_order() {
    build_run_table();
    return *order;
}

Entry *entry_of(const test_t_func_node *node, size_t hint) {
    build_run_table();
    if (hint < entries->size() && (*entries)[hint].node == node) return &(*entries)[hint];
    const size_t position = position_of(node);
    return position < entries->size() ? &(*entries)[position] : nullptr;
}

size_t position_of(const test_t_func_node *node) {
    size_t position = 0;
    for (const test_t_func_node *n = test_t_f_beging; n != nullptr; n = n->next, ++position)
        if (n == node) return position;
    return table_size();
}

Entry *running_entry_for(const char *label) {
    Entry *entry = running_entry;
    return entry != nullptr && entry->node->label == label ? entry : nullptr;
}

}  // namespace test_t
