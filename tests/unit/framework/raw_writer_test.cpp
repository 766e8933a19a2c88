// RawWriter: the bytes reach the sink whole and in order across buffer
// boundaries, and nothing is handed over before the buffer fills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/raw_writer.h"

using test_t::RawWriter;

namespace {

// Sink that stores each call as its own string, so a test can check both the bytes and how they
// were split. It holds only a pointer, which must be set before the writer first hands anything
// over.
struct Recorder {
    std::vector<std::string> *calls = nullptr;
    void operator()(const char *data, size_t size) const { calls->emplace_back(data, size); }
};

std::string joined(const std::vector<std::string> &calls) {
    std::string all;
    for (const std::string &call : calls) all += call;
    return all;
}

TEST(RawWriter, PiecesAroundTheBufferSize) {
    struct Case {
        const char *what;
        std::vector<size_t> pieces;   // sizes of the puts
        size_t handed_before_flush;   // sink calls before flush()
    };
    const Case cases[] = {
        {"less than the buffer", {3, 4}, 0},
        {"exactly the buffer", {8}, 0},
        {"one byte over", {8, 1}, 1},
        {"one put of several buffers", {27}, 3},
        {"puts that straddle the boundary", {5, 5, 5, 5}, 2},
        {"nothing", {}, 0},
    };
    for (const Case &c : cases) {
        std::vector<std::string> calls;
        RawWriter<8, Recorder> writer;
        writer.sink.calls = &calls;
        std::string expected;
        char next = 'a';
        for (size_t size : c.pieces) {
            std::string piece;
            // The letter carries on from one piece to the next, so 5 and 5 give "abcde" then
            // "fghij", and lost or swapped bytes show up in the comparison.
            for (size_t k = 0; k < size; ++k, next = next == 'z' ? 'a' : next + 1) piece += next;
            writer.put(piece);
            expected += piece;
        }
        // Counted before flush(), which hands over the remainder as a further call.
        EXPECT_EQ(c.handed_before_flush, calls.size()) << c.what;
        writer.flush();
        EXPECT_EQ(expected, joined(calls)) << c.what;
        for (const std::string &call : calls) {
            // With no puts, flush() must not call the sink at all.
            EXPECT_FALSE(call.empty()) << c.what;
            EXPECT_LE(call.size(), 8u) << c.what;
        }
        writer.flush();  // a second flush hands over nothing more
        EXPECT_EQ(expected, joined(calls)) << c.what;
    }
}

TEST(RawWriter, NumbersAndTexts) {
    std::vector<std::string> calls;
    RawWriter<16, Recorder> writer;
    writer.sink.calls = &calls;
    writer.put("n=");
    writer.put_number(0);
    writer.put(",", 1);
    // The largest 64-bit value has 20 digits, more than the 16-byte buffer holds.
    writer.put_number(18446744073709551615u);
    writer.put(std::string(" end"));
    writer.flush();
    EXPECT_EQ("n=0,18446744073709551615 end", joined(calls));
}

}  // namespace
