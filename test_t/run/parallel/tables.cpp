/*
 * Allocates, sizes and frees the per-slot, per-worker and per-test arrays of a parallel run by
 * walking one list of descriptors. Each descriptor ties a global pointer to an element size and a
 * rule for its count. allocate_tables turns the worker count into element counts, compares the
 * total with physical memory and only then allocates. The counts are kept, so that release_tables
 * destroys as many elements as were constructed.
 */
#include "run/parallel/tables.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "run/parallel/state.h"
#include "survive/survive.h"

namespace test_t {

SlotLog *slot_logs = nullptr;
char *log_name_buffers = nullptr;
pthread_t *worker_threads = nullptr;
int64_t *worker_slots = nullptr;
std::atomic<bool> *slot_recorded = nullptr;

namespace {

// What a table's element count follows: slots are the workers and the
// main thread.
enum class Per : unsigned char { slot, worker, test, slot_name };

struct Counts {
    size_t slots, workers, tests;
    size_t of(Per per) const {
        switch (per) {
            case Per::slot: return slots;
            case Per::worker: return workers;
            case Per::test: return tests;
            case Per::slot_name: return slots * log_name_size;  // bounded by allocate_tables
        }
        return 0;
    }
};

struct Table {
    size_t element_size;
    Per per;
    bool (*allocate)(size_t count);
    void (*release)(size_t count);
};

// The global's address is a template argument, so the lambdas capture nothing and convert to the
// plain function pointers that Table holds.
template <typename T, T **where>
constexpr Table table(Per per) {
    return Table{sizeof(T), per,
                 [](size_t count) {
                     void *memory = calloc(count, sizeof(T));
                     if (memory == nullptr) return false;
                     T *elements = static_cast<T *>(memory);
                     // calloc gives only zeroed bytes; constructing each element starts the life
                     // of class types such as std::atomic<bool> and SlotLog.
                     for (size_t i = 0; i < count; ++i) new (elements + i) T();
                     *where = elements;
                     return true;
                 },
                 [](size_t count) {
                     T *elements = *where;
                     // Null means not allocated or already released, so release works after a
                     // partial allocation and when repeated.
                     if (elements == nullptr) return;
                     for (size_t i = 0; i < count; ++i) elements[i].~T();
                     free(elements);
                     *where = nullptr;
                 }};
}

constexpr Table tables[] = {
    table<FILE *, &test_t_f_ou_th>(Per::slot),
    table<char *, &test_t_log_name_file_thrd>(Per::slot),
    table<char, &log_name_buffers>(Per::slot_name),
    table<pthread_t, &test_t_id_thread_self>(Per::slot),
    table<std::atomic<bool>, &slot_recorded>(Per::slot),
    table<SlotLog, &slot_logs>(Per::slot),
    table<uint64_t, &test_t_count_pass_test>(Per::test),
    table<uint64_t, &test_t_count_fail_test>(Per::test),
    table<uint64_t, &test_t_count_pass_thread>(Per::worker),
    table<uint64_t, &test_t_count_fail_thread>(Per::worker),
    table<test_t_failed_node *, &test_t_thread_test_failed_l>(Per::worker),
    table<pthread_t, &worker_threads>(Per::worker),
    table<int64_t, &worker_slots>(Per::worker),
};

Counts counts_now{0, 0, 0};

// Whether the tables fit in the machine's memory; a worker count beyond
// that is refused before anything is allocated.
bool tables_fit(const Counts &counts) {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0) return true;  // unknown: let the allocator decide
    const uint64_t memory = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
    uint64_t total = 0;
    for (const Table &t : tables) {
        uint64_t bytes;
        // A product or sum beyond 64 bits counts as not fitting, instead of wrapping round to a
        // small total that would pass.
        if (__builtin_mul_overflow(static_cast<uint64_t>(counts.of(t.per)), t.element_size, &bytes) ||
            __builtin_add_overflow(total, bytes, &total))
            return false;
    }
    return total <= memory;
}

}  // namespace

bool allocate_tables(int64_t workers) {
    // The bound keeps slots * log_name_size from overflowing: slots is workers + 1, hence at most
    // SIZE_MAX / log_name_size.
    if (workers < 1 || static_cast<uint64_t>(workers) >= SIZE_MAX / log_name_size) return false;
    // Four workers give five slots and 5 * 256 = 1280 bytes of names. With no tests the count is
    // still 1, because calloc may return null for zero elements, which would look like a failure.
    const Counts counts{static_cast<size_t>(workers) + 1, static_cast<size_t>(workers),
                        test_t_count_tests > 0 ? static_cast<size_t>(test_t_count_tests) : 1};
    if (!tables_fit(counts)) return false;
    // Set before the first allocation, as release_tables reads it when a later table fails.
    counts_now = counts;
    for (const Table &t : tables) {
        if (!t.allocate(counts.of(t.per))) {
            // They would fit, but the memory is taken: the run cannot start.
            release_tables();
            survive::out_of_memory("the tables of a parallel run");
        }
    }
    // Each slot's name points into the one shared buffer, slot 2 at offset 512; the names are
    // therefore not freed one by one.
    for (size_t i = 0; i < counts.slots; ++i) test_t_log_name_file_thrd[i] = log_name_buffers + i * log_name_size;
    return true;
}

void release_tables() {
    for (const Table &t : tables) t.release(counts_now.of(t.per));
}

}  // namespace test_t
