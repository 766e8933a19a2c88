#include "run/parallel/merge.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "core/descriptors.h"
#include "report/std_streams.h"
#include "run/parallel/tables.h"
#include "test_t_api.h"

namespace test_t {

bool report_undelivered = false;

namespace {

// A descriptor that the merge writes the slots' bytes to with writev,
// straight from the slots' buffers: no copy through a stdio buffer, and a
// few system calls a slot. After an error it takes nothing more. Without
// a descriptor, the bytes go to `stream` (a stream with no descriptor of
// its own), if any.
class GatheredWrites {
public:
    explicit GatheredWrites(int fd, FILE *stream = nullptr) : fd_(fd), stream_(stream) {}
    GatheredWrites(const GatheredWrites &) = delete;
    GatheredWrites &operator=(const GatheredWrites &) = delete;
    void add(const char *data, size_t size) {
        if (fd_ < 0) {
            if (stream_ != nullptr) fwrite(data, 1, size, stream_);
            return;
        }
        if (error_ != 0 || size == 0) return;
        if (count_ == max_pieces) flush();
        pieces_[count_].iov_base = const_cast<char *>(data);
        pieces_[count_].iov_len = size;
        ++count_;
    }
    // Writes what was added; the pieces' bytes may then change.
    void flush();
    // 0, or the error of the write that failed.
    int error() const { return error_; }

private:
    static constexpr int max_pieces = 64;
    int fd_;
    FILE *stream_;
    int error_ = 0;
    int count_ = 0;
    struct iovec pieces_[max_pieces];
};

void GatheredWrites::flush() {
    const int count = count_;
    count_ = 0;
    if (error_ == 0) error_ = writev_all(fd_, pieces_, count);
}

// Whether the merge must leave the slot's bytes in memory: only for a log
// file that still lacks them and that the run may keep (logs are kept
// unless -r removes them, and -r keeps them when the save file comes out
// incomplete).
bool wanted_after_merge(const SlotLog &log) {
    const bool file_lacks_them = log.fd >= 0 && !log.file_failed &&
                                 log.file_done.load(std::memory_order_relaxed) < log.kept.size();
    const bool surely_removed = test_t_removelog && test_t_savelog == nullptr;
    return file_lacks_them && !surely_removed;
}

// The slot's lines to standard output and to the save file (when open);
// false when the save file took less than the whole text. A chunk that is
// not wanted afterwards is freed as soon as it is written, so that the
// pages the report's next writes take are those it has just left.
bool write_all(GatheredWrites &out, GatheredWrites *save, SlotLog &log) {
    // A log whose lines went to its file is read back in large pieces;
    // no other needs a buffer (and a run short of memory gets a small one).
    char small[4096];
    std::unique_ptr<char[]> large;
    if (log.kept.dropped() > 0) large.reset(new (std::nothrow) char[1024 * 1024]);
    char *buffer = large ? large.get() : small;
    const size_t buffer_size = large ? 1024 * 1024 : sizeof small;
    const auto flush = [&] {
        out.flush();
        if (save != nullptr) save->flush();
    };
    const auto add = [&](const char *data, size_t size) {
        out.add(data, size);
        if (save != nullptr) save->add(data, size);
        // What was read back into the buffer leaves before the next read.
        const std::less<const char *> before;
        if (!before(data, buffer) && before(data, buffer + buffer_size)) flush();
    };
    bool read;
    if (wanted_after_merge(log)) {
        read = visit_slot_log(log, log.kept.size(), buffer, buffer_size, add);
    } else {
        // What is on disk only, then each chunk, freed once written.
        read = visit_slot_log(log, log.kept.dropped(), buffer, buffer_size, add);
        if (read)
            log.kept.drain([&](const char *data, size_t size) {
                add(data, size);
                flush();
            });
    }
    flush();
    if (!read) {
        fprintf(stderr, "test_t: cannot read back log file '%s': %s\n", log.name.c_str(),
                strerror(errno));
        report_undelivered = true;
        return false;
    }
    return save == nullptr || save->error() == 0;
}

}  // namespace

bool merge_and_save_logs(int64_t n) {
    int save_fd = -1;
    if (test_t_savelog != nullptr) {
        save_fd = open_private(test_t_savelog, O_RDWR | O_CREAT | O_TRUNC);
        if (save_fd < 0)
            fprintf(stderr, "test_t: cannot open save file '%s': %s\n", test_t_savelog, strerror(errno));
    }
    bool save_complete = test_t_savelog == nullptr || save_fd >= 0;
    // What standard output's buffer holds comes first; the slots' bytes go
    // to its descriptor, unless it has none (a stream of the program's).
    fflush(stdout);
    GatheredWrites out(fileno(stdout), stdout);
    GatheredWrites save_writes(save_fd);
    for (int64_t i = 0; i <= n; ++i) {
        close_slot_log(slot_logs[i], test_t_f_ou_th[i]);
        test_t_f_ou_th[i] = nullptr;
        if (!write_all(out, save_fd >= 0 ? &save_writes : nullptr, slot_logs[i]))
            save_complete = false;
    }
    // As stdio does, a failing standard output loses the rest, said once.
    if (out.error() != 0) note_stdout_error(out.error());
    fflush(stdout);
    if (save_fd >= 0) {
        int error = save_writes.error();
        if (close(save_fd) != 0 && error == 0) error = errno;
        if (error != 0) save_complete = false;
        if (!save_complete)
            fprintf(stderr, "test_t: cannot write save file '%s' in full: %s\n", test_t_savelog,
                    strerror(error ? error : errno));
    }
    if (!save_complete) report_undelivered = true;
    const bool removing = test_t_removelog && save_complete;
    for (int64_t i = 0; i <= n; ++i) settle_slot_log(slot_logs[i], !removing);
    if (test_t_removelog) {
        if (!save_complete) {
            fprintf(stderr, "test_t: the logs are kept, since the save file is incomplete\n");
        } else {
            for (int64_t i = 0; i <= n; ++i)
                if (slot_logs[i].created) remove(test_t_log_name_file_thrd[i]);
        }
    }
    return save_complete;
}

}  // namespace test_t
