// The opener of the per-thread logs: what it finds at the name decides
// whether the file is used or refused, and a refused name loses no line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "report/slot_log.h"

namespace {

std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct PlantCase {
    const char *what;
    // Prepares `name` in a directory that holds "victim", written "precious\n".
    std::function<void(const std::string &name, const std::string &victim)> plant;
    bool used;               // the log file is written
    const char *refusal;     // the reason said on standard error, when refused
};

class SlotLogOpen : public testing::TestWithParam<PlantCase> {};

TEST_P(SlotLogOpen, UsesOnlyARegularFileOfOneLink) {
    const PlantCase &c = GetParam();
    char pattern[] = "/tmp/slot_log_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string victim = dir + "/victim";
    const std::string name = dir + "/log_thread_0_id_1";
    std::ofstream(victim) << "precious\n";
    c.plant(name, victim);

    test_t::SlotLog log;
    testing::internal::CaptureStderr();
    FILE *stream = test_t::open_slot_log(log, name.c_str());
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(stream, nullptr);
    fputs("a line\n", stream);
    test_t::close_slot_log(log, stream);

    std::string kept;
    log.kept.visit(0, log.kept.size(), [&](const char *data, size_t size) { kept.append(data, size); });
    EXPECT_EQ(kept, "a line\n");
    EXPECT_EQ(read_file(victim), "precious\n");
    EXPECT_EQ(log.created, c.used);
    if (c.used) {
        EXPECT_EQ(said, "");
        EXPECT_EQ(read_file(name), "a line\n");
    } else {
        EXPECT_EQ(said, "test_t: cannot open log file '" + name + "': " + c.refusal +
                            "; its lines are kept in memory\n");
    }
    EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Plants, SlotLogOpen,
    testing::Values(
        PlantCase{"nothing", [](const std::string &, const std::string &) {}, true, nullptr},
        PlantCase{"an old log",
                  [](const std::string &name, const std::string &) {
                      std::ofstream(name) << "an older run's lines, longer than this one's\n";
                  },
                  true, nullptr},
        PlantCase{"a symlink",
                  [](const std::string &name, const std::string &victim) {
                      ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
                  },
                  false, "Too many levels of symbolic links"},
        PlantCase{"a dangling symlink",
                  [](const std::string &name, const std::string &victim) {
                      ASSERT_EQ(symlink((victim + ".new").c_str(), name.c_str()), 0);
                  },
                  false, "Too many levels of symbolic links"},
        PlantCase{"a hard link",
                  [](const std::string &name, const std::string &victim) {
                      ASSERT_EQ(link(victim.c_str(), name.c_str()), 0);
                  },
                  false, "not a regular file of one link"},
        PlantCase{"a FIFO, which must not block",
                  [](const std::string &name, const std::string &) {
                      ASSERT_EQ(mkfifo(name.c_str(), 0644), 0);
                  },
                  false, "not a regular file of one link"},
        PlantCase{"a directory",
                  [](const std::string &name, const std::string &) {
                      ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
                  },
                  false, "Is a directory"}),
    [](const testing::TestParamInfo<PlantCase> &info) {
        std::string n;
        for (const char *p = info.param.what; *p != '\0' && *p != ','; ++p)
            n += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    });

// A slot that writes far more than slot_log_memory: memory keeps only the
// last of it, the file and the merge's read-back get every byte, in order.
struct SpillCase {
    const char *what;
    bool written_at_end;  // -r: the file is written only when memory is full
    bool file;            // the log can be opened
};

class SlotLogSpill : public testing::TestWithParam<SpillCase> {};

TEST_P(SlotLogSpill, MemoryStaysBoundedAndNoByteIsLost) {
    const SpillCase &c = GetParam();
    char pattern[] = "/tmp/slot_log_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string name = c.file ? dir + "/log_thread_0_id_1" : dir + "/missing/log";

    test_t::SlotLog log;
    testing::internal::CaptureStderr();
    FILE *stream = test_t::open_slot_log(log, name.c_str(), c.written_at_end);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(stream, nullptr);
    std::string written;
    size_t most_held = 0;
    for (int k = 0; written.size() < 3 * test_t::slot_log_memory; ++k) {
        // Lines of 1 to about 3000 bytes, some written in two pieces.
        const std::string line = std::to_string(k) + std::string(k * 7919 % 3000, 'a' + k % 26);
        fputs(line.c_str(), stream);
        fputs("\n", stream);
        written += line + "\n";
        if (log.kept.held() > most_held) most_held = log.kept.held();
    }
    fputs("an unended line", stream);
    written += "an unended line";

    auto read_all = [&](size_t to) {
        std::string got;
        char buffer[1000];
        EXPECT_TRUE(test_t::visit_slot_log(log, to, buffer, sizeof buffer,
                                           [&](const char *data, size_t size) {
                                               got.append(data, size);
                                           }));
        return got;
    };
    if (c.file) {
        EXPECT_GT(log.kept.dropped(), 0u);
        // At most the limit and the last chunk (1 MiB) before a spill.
        EXPECT_LE(most_held, test_t::slot_log_memory + 1024 * 1024 + 4096);
    } else {
        EXPECT_EQ(log.kept.dropped(), 0u);
    }
    EXPECT_TRUE(read_all(log.kept.size()) == written);

    // An abnormal end reads what was published: every ended line.
    std::string abnormal;
    size_t read_to = 0;
    EXPECT_TRUE(test_t::visit_slot_log_abnormally(
        log, read_to, [&](const char *data, size_t size) { abnormal.append(data, size); }));
    EXPECT_TRUE(abnormal == written.substr(0, written.rfind('\n') + 1));
    EXPECT_EQ(read_to, abnormal.size());

    test_t::close_slot_log(log, stream);
    EXPECT_TRUE(read_all(log.kept.size()) == written);
    test_t::settle_slot_log(log, true);
    if (c.file) {
        EXPECT_TRUE(read_file(name) == written);
    }
    EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(Slots, SlotLogSpill,
                         testing::Values(SpillCase{"written_as_it_goes", false, true},
                                         SpillCase{"written_at_the_end", true, true},
                                         SpillCase{"no_file", false, false}),
                         [](const testing::TestParamInfo<SpillCase> &info) {
                             return std::string(info.param.what);
                         });

// The merge drains a log: every byte held, in order, each chunk freed as
// soon as it is handed over, also after chunks were dropped to the file;
// the buffer is empty afterwards and takes new bytes as before.
struct DrainCase {
    const char *what;
    size_t total;         // bytes appended, in pieces of growing sizes
    size_t dropped_upto;  // drop_before this offset first (0: none)
};

class LineBufferDrain : public testing::TestWithParam<DrainCase> {};

TEST_P(LineBufferDrain, HandsOverEveryHeldByteOnceInOrder) {
    const DrainCase &c = GetParam();
    test_t::LineBuffer buffer;
    std::string written;
    for (size_t k = 0; written.size() < c.total; ++k) {
        const std::string piece = std::string(k * 131 % 70000, 'a' + k % 26) + "\n";
        buffer.append(piece.data(), piece.size());
        written += piece;
    }
    if (c.dropped_upto > 0) buffer.drop_before(c.dropped_upto);
    const size_t from = buffer.dropped();
    EXPECT_LE(from, c.dropped_upto);

    std::string drained;
    size_t calls = 0;
    buffer.drain([&](const char *data, size_t size) {
        drained.append(data, size);
        ++calls;
    });
    EXPECT_TRUE(drained == written.substr(from));
    EXPECT_GE(calls, 1u);
    EXPECT_EQ(buffer.held(), 0u);
    EXPECT_EQ(buffer.dropped(), buffer.size());
    EXPECT_EQ(buffer.size(), written.size());

    // Drained again: nothing; appended after: only the new bytes.
    buffer.drain([&](const char *, size_t) { ADD_FAILURE() << "a drained buffer held bytes"; });
    buffer.append("more\n", 5);
    std::string after;
    buffer.visit(buffer.dropped(), buffer.size(), [&](const char *data, size_t size) {
        after.append(data, size);
    });
    EXPECT_EQ(after, "more\n");
    EXPECT_EQ(buffer.published(), written.size() + 5);
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, LineBufferDrain,
    testing::Values(DrainCase{"one_small_chunk", 100, 0},
                    DrainCase{"heap_and_mapped_chunks", 3 * 1024 * 1024, 0},
                    DrainCase{"after_a_drop", 5 * 1024 * 1024, 2 * 1024 * 1024}),
    [](const testing::TestParamInfo<DrainCase> &info) { return std::string(info.param.what); });

// The main thread of an ordered run makes the workers' chunks ahead of
// them: every byte still arrives in order, and the supply ends once each
// writer has ended, also one whose thread ends by pthread_exit.
struct SupplyCase {
    const char *what;
    bool exits;  // the writer's thread ends by pthread_exit, not by returning
};

class ChunkSupply : public testing::TestWithParam<SupplyCase> {};

struct SuppliedThread {
    test_t::SlotLog *log;
    std::string *written;
    bool exits;
};

void *write_supplied(void *argument) {
    auto *w = static_cast<SuppliedThread *>(argument);
    test_t::SuppliedWriter supplied(*w->log);
    for (size_t k = 0; w->written->size() < 6 * 1024 * 1024; ++k) {
        const std::string line = std::to_string(k) + std::string(k * 7919 % 5000, 'a' + k % 26) + "\n";
        w->log->kept.append(line.data(), line.size());
        *w->written += line;
    }
    if (w->exits) pthread_exit(nullptr);
    return nullptr;
}

TEST_P(ChunkSupply, EveryByteArrivesAndTheSupplyEndsWithItsWriters) {
    test_t::SlotLog logs[2];
    std::string written[2];
    SuppliedThread threads[2] = {{&logs[0], &written[0], GetParam().exits},
                                 {&logs[1], &written[1], false}};
    test_t::begin_chunk_supply(2);
    pthread_t ids[2];
    for (int i = 0; i < 2; ++i) ASSERT_EQ(pthread_create(&ids[i], nullptr, write_supplied, &threads[i]), 0);
    test_t::supply_chunks(logs, 2, 2);  // returns once both writers ended
    for (int i = 0; i < 2; ++i) {
        pthread_join(ids[i], nullptr);
        std::string kept;
        logs[i].kept.visit(0, logs[i].kept.size(), [&](const char *data, size_t size) {
            kept.append(data, size);
        });
        EXPECT_TRUE(kept == written[i]) << "log " << i;
        EXPECT_EQ(logs[i].kept.published(), written[i].size());
    }
    // An ended writer's log is offered nothing more.
    EXPECT_FALSE(logs[0].kept.prepare_next());
}

INSTANTIATE_TEST_SUITE_P(Writers, ChunkSupply,
                         testing::Values(SupplyCase{"returning", false},
                                         SupplyCase{"ending_by_pthread_exit", true}),
                         [](const testing::TestParamInfo<SupplyCase> &info) {
                             return std::string(info.param.what);
                         });

TEST(ChunkMadeAhead, IsTakenOnlyAtItsSize) {
    test_t::LineBuffer buffer;
    std::string written;
    // Up to the first mapped chunk's size: the next chunk is one to make ahead.
    while (buffer.size() < 4096 + 8192 + 16384 + 32768) {
        buffer.append("0123456789abcdef\n", 17);
        written += "0123456789abcdef\n";
    }
    EXPECT_TRUE(buffer.prepare_next());
    EXPECT_FALSE(buffer.prepare_next());  // one is ready already
    const std::string big(3 * 1024 * 1024, 'x');
    buffer.append(big.data(), big.size());
    written += big;
    std::string kept;
    buffer.visit(0, buffer.size(), [&](const char *data, size_t size) { kept.append(data, size); });
    EXPECT_TRUE(kept == written);
    EXPECT_TRUE(buffer.prepare_next());  // the first was taken: room for the next
    buffer.end_preparing();
    EXPECT_FALSE(buffer.prepare_next());
}

}  // namespace
