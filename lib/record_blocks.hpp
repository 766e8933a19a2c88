// The allocation path of every record the library returns: the record and
// its array, two blocks handed to the caller.
#ifndef TEST_T_LIB_RECORD_BLOCKS_HPP
#define TEST_T_LIB_RECORD_BLOCKS_HPP

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace test_t_lib {

template <class Record> using element_of = std::remove_pointer_t<decltype(Record::perm)>;

// An array of count elements, or null when count * sizeof(T) does not fit a
// size_t (the product would wrap to a small block) or the block cannot be
// allocated. One element at least, so that an empty record still owns a
// block.
template <class T> T *allocate_array(size_t count)
{
    if (count > SIZE_MAX / sizeof(T))
        return nullptr;
    return static_cast<T *>(std::malloc((count == 0 ? 1 : count) * sizeof(T)));
}

// A record of count elements, its array not filled; null, with nothing left
// allocated, when either block cannot be had. The caller checks beforehand
// that count fits the record's size field.
template <class Record> Record *allocate_record(size_t count)
{
    element_of<Record> *array = allocate_array<element_of<Record>>(count);
    if (array == nullptr)
        return nullptr;
    Record *record = static_cast<Record *>(std::malloc(sizeof(Record)));
    if (record == nullptr) {
        std::free(array);
        return nullptr;
    }
    record->size = static_cast<decltype(Record::size)>(count);
    record->perm = array;
    return record;
}

} // namespace test_t_lib

#endif
