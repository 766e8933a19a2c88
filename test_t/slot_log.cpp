#include "slot_log.h"

#include <cerrno>
#include <cstring>

namespace test_t {
namespace {

void say_file_failed(SlotLog &log, int error) {
    if (log.file_failed) return;
    log.file_failed = true;
    fprintf(stderr, "test_t: cannot write log file '%s': %s; its lines are kept in memory\n",
            log.name.c_str(), strerror(error));
}

ssize_t write_slot(void *cookie, const char *data, size_t size) {
    SlotLog &log = *static_cast<SlotLog *>(cookie);
    log.kept.append(data, size);
    if (log.file != nullptr && !log.file_failed) {
        errno = 0;
        if (fwrite(data, 1, size, log.file) != size) say_file_failed(log, errno ? errno : EIO);
    }
    return static_cast<ssize_t>(size);
}

int close_slot(void *cookie) {
    SlotLog &log = *static_cast<SlotLog *>(cookie);
    if (log.file == nullptr) return 0;
    errno = 0;
    if (fflush(log.file) != 0 && !log.file_failed) say_file_failed(log, errno ? errno : EIO);
    if (fclose(log.file) != 0 && !log.file_failed) say_file_failed(log, errno ? errno : EIO);
    log.file = nullptr;
    return 0;
}

}  // namespace

FILE *open_slot_log(SlotLog &log, const char *name) {
    log.name = name;
    log.file = fopen(name, "w+");
    if (log.file == nullptr) {
        fprintf(stderr, "test_t: cannot open log file '%s': %s; its lines are kept in memory\n",
                name, strerror(errno));
    } else {
        log.created = true;
    }
    cookie_io_functions_t io{};
    io.write = write_slot;
    io.close = close_slot;
    return fopencookie(&log, "w", io);
}

void close_slot_log(SlotLog &log, FILE *stream) {
    if (stream != nullptr)
        fclose(stream);  // flushes into `kept` and the file, then closes the file
    else
        close_slot(&log);
}

}  // namespace test_t
