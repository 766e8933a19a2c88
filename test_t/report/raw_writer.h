// A report's text gathered in a buffer that the writer owns and handed to
// its sink each time the buffer fills and at flush(). It allocates nothing
// and calls no stdio, so that the abnormal end of a run (a crash, a signal)
// writes with it as well as the normal one.
#ifndef TEST_T_REPORT_RAW_WRITER_H
#define TEST_T_REPORT_RAW_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "report/decimal.h"

namespace test_t {

// `Sink` is called as sink(data, size) with the gathered bytes.
template <size_t Size, typename Sink>
struct RawWriter {
    Sink sink;
    char buffer[Size];
    size_t used = 0;

    void put(const char *data, size_t size) {
        while (size > 0) {
            if (used == Size) flush();
            const size_t piece = size < Size - used ? size : Size - used;
            memcpy(buffer + used, data, piece);
            used += piece;
            data += piece;
            size -= piece;
        }
    }
    void put(const char *text) { put(text, strlen(text)); }
    void put(const std::string &text) { put(text.data(), text.size()); }
    void put_number(uint64_t value) {
        char digits[max_decimal_size];
        put(digits, decimal_text(value, digits));
    }
    void flush() {
        if (used > 0) sink(buffer, used);
        used = 0;
    }
};

}  // namespace test_t

#endif
