// write_all and writev_all on a non-blocking descriptor whose reader is
// slower than the writer: every byte arrives, in order; an error ends them.
#include "core/descriptors.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

enum class Kind { pipe, socket };
enum class Call { write_all, writev_all };

struct Case {
    const char *name;
    Kind kind;
    Call call;
};

const Case cases[] = {
    {"write_all_to_a_pipe", Kind::pipe, Call::write_all},
    {"writev_all_to_a_pipe", Kind::pipe, Call::writev_all},
    {"write_all_to_a_socket", Kind::socket, Call::write_all},
    {"writev_all_to_a_socket", Kind::socket, Call::writev_all},
};

class SlowReader : public testing::TestWithParam<Case> {};

// Reads `fd` to its end, pausing after each read, so that the writer
// finds the descriptor full again and again.
std::string read_slowly(int fd) {
    std::string all;
    char piece[64 * 1024];
    for (;;) {
        const ssize_t n = read(fd, piece, sizeof piece);
        if (n <= 0) break;
        all.append(piece, static_cast<size_t>(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return all;
}

TEST_P(SlowReader, EveryByteArrivesInOrder) {
    int ends[2];
    if (GetParam().kind == Kind::pipe)
        ASSERT_EQ(0, pipe(ends));
    else
        ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, ends));
    ASSERT_EQ(0, fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK));
    std::string sent;
    for (int k = 0; sent.size() < 3 * 1024 * 1024; ++k) sent += std::to_string(k) + " of the lines\n";
    std::string received;
    std::thread reader([&] { received = read_slowly(ends[0]); });
    if (GetParam().call == Call::write_all) {
        EXPECT_TRUE(test_t::write_all(ends[1], sent.data(), sent.size()));
    } else {
        // Pieces of uneven sizes, empty ones among them.
        std::vector<struct iovec> pieces;
        for (size_t at = 0, k = 0; at < sent.size(); ++k) {
            const size_t size = std::min(sent.size() - at, k % 5 == 0 ? size_t{0} : 1000 + k * 37 % 70000);
            pieces.push_back({&sent[at], size});
            at += size;
        }
        for (size_t at = 0; at < pieces.size(); at += 64)
            EXPECT_EQ(0, test_t::writev_all(ends[1], pieces.data() + at,
                                            static_cast<int>(std::min<size_t>(64, pieces.size() - at))));
    }
    close(ends[1]);
    reader.join();
    close(ends[0]);
    EXPECT_EQ(sent.size(), received.size());
    EXPECT_TRUE(sent == received);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, SlowReader, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

// A pipe whose reader is gone ends both with EPIPE instead of waiting.
TEST(WriteAll, NoReaderIsAnError) {
    const auto previous = signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    close(ends[0]);
    char text[] = "lost";
    errno = 0;
    EXPECT_FALSE(test_t::write_all(ends[1], text, 4));
    EXPECT_EQ(EPIPE, errno);
    struct iovec piece{text, 4};
    EXPECT_EQ(EPIPE, test_t::writev_all(ends[1], &piece, 1));
    close(ends[1]);
    signal(SIGPIPE, previous);
}

}  // namespace
