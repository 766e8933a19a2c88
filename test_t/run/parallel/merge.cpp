#include "run/parallel/merge.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/descriptors.h"
#include "run/parallel/tables.h"
#include "test_t_api.h"

namespace test_t {

bool report_undelivered = false;

namespace {

// The slot's lines to standard output and to the save file (when open);
// false when the save file took less than the whole text.
bool write_all(FILE *save, const SlotLog &log) {
    // A log whose lines went to its file is read back in large pieces;
    // no other needs a buffer (and a run short of memory gets a small one).
    char small[4096];
    std::unique_ptr<char[]> large;
    if (log.kept.dropped() > 0) large.reset(new (std::nothrow) char[1024 * 1024]);
    char *buffer = large ? large.get() : small;
    const size_t buffer_size = large ? 1024 * 1024 : sizeof small;
    bool whole = true;
    const bool read = visit_slot_log(log, log.kept.size(), buffer, buffer_size,
                                     [&](const char *data, size_t size) {
                                         fwrite(data, 1, size, stdout);
                                         if (save != nullptr && whole &&
                                             fwrite(data, 1, size, save) != size)
                                             whole = false;
                                     });
    if (!read) {
        fprintf(stderr, "test_t: cannot read back log file '%s': %s\n", log.name.c_str(),
                strerror(errno));
        report_undelivered = true;
        return false;
    }
    return whole;
}

}  // namespace

bool merge_and_save_logs(int64_t n) {
    FILE *save = nullptr;
    if (test_t_savelog != nullptr) {
        const int fd = open_private(test_t_savelog, O_RDWR | O_CREAT | O_TRUNC);
        save = fd >= 0 ? fdopen(fd, "w+") : nullptr;
        if (fd >= 0 && save == nullptr) close(fd);
        if (save == nullptr)
            fprintf(stderr, "test_t: cannot open save file '%s': %s\n", test_t_savelog, strerror(errno));
    }
    bool save_complete = test_t_savelog == nullptr || save != nullptr;
    fflush(stdout);
    for (int64_t i = 0; i <= n; ++i) {
        close_slot_log(slot_logs[i], test_t_f_ou_th[i]);
        test_t_f_ou_th[i] = nullptr;
        if (!write_all(save, slot_logs[i])) save_complete = false;
    }
    fflush(stdout);
    if (save != nullptr) {
        const int error = (fflush(save) != 0 || ferror(save)) ? errno : 0;
        if (fclose(save) != 0 || error != 0) save_complete = false;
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
