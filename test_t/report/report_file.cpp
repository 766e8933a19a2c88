#include "report/report_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/descriptors.h"

namespace test_t {

std::string temporary_name(const char *path) {
    const std::string whole = path;
    const size_t slash = whole.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : whole.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? whole : whole.substr(slash + 1);
    return folder + "." + name + "." + std::to_string(static_cast<long>(getpid())) + ".part";
}

bool open_report_file(ReportFile &file, const char *path, const char *temp) {
    struct stat st;
    const bool found = lstat(path, &st) == 0;
    const bool missing = !found && errno == ENOENT;
    // A destination that cannot be looked at is opened as it is, which
    // names the reason.
    file.in_place = found ? !S_ISREG(st.st_mode) : !missing;
    if (file.in_place) {
        // The program's own standard output or error when that is a regular
        // file (/dev/stdout, say): written through its open file at its
        // place, as to a pipe, not truncated and written over the report.
        struct stat target, standard;
        if (stat(path, &target) == 0 && S_ISREG(target.st_mode))
            for (int fd = STDOUT_FILENO; fd <= STDERR_FILENO; ++fd)
                if (fstat(fd, &standard) == 0 && standard.st_dev == target.st_dev &&
                    standard.st_ino == target.st_ino) {
                    file.fd = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
                    return file.fd >= 0;
                }
        file.fd = open_private(path, O_WRONLY | O_CREAT | O_TRUNC);
        return file.fd >= 0;
    }
    // A name left by a run that died while writing is taken over; a
    // symlink planted there is removed, never followed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        file.fd = open_private(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW);
        if (file.fd >= 0 || errno != EEXIST) break;
        unlink(temp);
    }
    return file.fd >= 0;
}

bool finish_report_file(ReportFile &file, const char *path, const char *temp, bool complete) {
    if (file.fd < 0) return false;
    const bool closed = close(file.fd) == 0;
    const int error = errno;
    file.fd = -1;
    if (file.in_place) {
        errno = error;
        return closed;
    }
    if (complete && closed && rename(temp, path) == 0) return true;
    const int failure = closed ? errno : error;
    unlink(temp);
    errno = failure;
    return false;
}

}  // namespace test_t
