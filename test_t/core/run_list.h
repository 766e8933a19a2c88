// Where the run list's nodes and labels live: pages of their own rather
// than the heap, so that a run that forks a child per test can keep them
// out of the children (a fork copies the page tables of every page the
// program has written, and a large suite's list is most of the heap).
#ifndef TEST_T_CORE_RUN_LIST_H
#define TEST_T_CORE_RUN_LIST_H

#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace test_t {

// The source file and line of the declaration of the test at `position`
// of the run list; false when it was registered without them.
bool test_place(uint64_t position, const char *&file, int &line);

// `bytes` rounded up to whole pages, as a mapping takes them.
inline size_t page_rounded(size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// `size` bytes for a node or a label, released with the list at exit;
// null when no memory is left.
void *run_list_memory(size_t size);
// Whether `memory` came from run_list_memory (else it is the heap's).
bool in_run_list_pages(const void *memory);
// Marks the pages so that forked children do not get them; false when
// they could not be marked.
bool keep_run_list_out_of_children();

// Pages the framework maps itself that hold pointers to the heap: a leak
// checker (the address sanitizer's), when the program has one, is told to
// look in them as it looks in the heap, or it would take what they point
// to for leaked.
extern "C" void __lsan_register_root_region(const void *begin, size_t size) __attribute__((weak));
extern "C" void __lsan_unregister_root_region(const void *begin, size_t size) __attribute__((weak));
inline void watch_pages(const void *begin, size_t size) {
    if (__lsan_register_root_region != nullptr) __lsan_register_root_region(begin, size);
}
inline void unwatch_pages(const void *begin, size_t size) {
    if (__lsan_unregister_root_region != nullptr) __lsan_unregister_root_region(begin, size);
}

}  // namespace test_t

#endif
