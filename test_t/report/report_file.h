// A report file (JUnit, GoogleTest-style XML or JSON) that a reader finds
// whole: when its destination is a regular file or does not exist yet, it
// is written beside it under a temporary name and renamed into place once
// complete, so that the destination holds the previous file, no file, or
// the complete new one, never a cut one (a full disk, a killed run). A
// special destination (/dev/stdout, a FIFO, a symlink) is written in place.
#ifndef TEST_T_REPORT_REPORT_FILE_H
#define TEST_T_REPORT_REPORT_FILE_H

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace test_t {

// The temporary name beside `path`: ".<file name>.<pid>.part" in its folder.
std::string temporary_name(const char *path);

// The file being written: open_report_file and finish_report_file use
// only system calls, so that an abnormal end may write a report too
// (`temp` made beforehand by temporary_name).
struct ReportFile {
    int fd = -1;
    bool in_place = false;
};
// Opens the report for writing; false with errno set when it cannot be.
bool open_report_file(ReportFile &file, const char *path, const char *temp);
// Closes it and, when `complete`, puts it in place; an incomplete file
// written beside is removed. False with errno set when the file could not
// be completed.
bool finish_report_file(ReportFile &file, const char *path, const char *temp, bool complete);

// Writes the report `kind` ("JUnit report") at `path`: fill(fd) writes
// its bytes and returns false (errno set) on a failed write. A failure is
// named on standard error with its reason; false then.
template <typename Fill>
bool write_report_file(const char *kind, const char *path, Fill fill) {
    const std::string temp = temporary_name(path);
    ReportFile file;
    if (!open_report_file(file, path, temp.c_str())) {
        fprintf(stderr, "test_t: cannot write %s '%s': %s\n", kind, path, strerror(errno));
        return false;
    }
    const bool written = fill(file.fd);
    const int error = errno;
    if (!finish_report_file(file, path, temp.c_str(), written) || !written) {
        fprintf(stderr, "test_t: cannot write %s '%s' in full: %s\n", kind, path,
                strerror(written ? errno : error));
        return false;
    }
    return true;
}

}  // namespace test_t

#endif
