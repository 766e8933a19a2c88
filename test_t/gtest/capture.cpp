// CaptureStdout/CaptureStderr: a standard stream goes to a temporary file
// until its text is asked for; and TempDir.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gtest/gtest.h"

namespace testing {
namespace internal {
namespace {

// Redirects a standard stream at descriptor level, so direct writes to the descriptor are captured
// as well as stdio output. A non-null file marks a capture as running: start then does nothing,
// and finish without one returns an empty string.
struct Capture {
    int saved = -1;   // the stream's descriptor before the capture
    FILE *file = nullptr;
};
Capture captures[2];  // standard output, standard error

void start(int which) {
    Capture &capture = captures[which];
    if (capture.file != nullptr) return;
    FILE *stream = which == 0 ? stdout : stderr;
    // Text printed before the capture must leave the buffer now, or it would end up in the file.
    fflush(stream);
    capture.file = tmpfile();
    if (capture.file == nullptr) {
        fprintf(stderr, "test_t: no temporary file to capture %s: %m\n",
                which == 0 ? "standard output" : "standard error");
        return;
    }
    const int fd = which == 0 ? STDOUT_FILENO : STDERR_FILENO;
    capture.saved = dup(fd);
    dup2(fileno(capture.file), fd);
}

std::string finish(int which) {
    Capture &capture = captures[which];
    if (capture.file == nullptr) return std::string();
    FILE *stream = which == 0 ? stdout : stderr;
    // The last captured text may still sit in the buffer and must reach the file before the
    // descriptor is put back.
    fflush(stream);
    const int fd = which == 0 ? STDOUT_FILENO : STDERR_FILENO;
    dup2(capture.saved, fd);
    close(capture.saved);
    std::string text;
    // The duplicated descriptor shares its position with the file, which stands after the captured
    // text.
    rewind(capture.file);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, capture.file)) > 0) text.append(buffer, n);
    fclose(capture.file);
    capture = Capture{};
    return text;
}

}  // namespace

void CaptureStdout() { start(0); }
void CaptureStderr() { start(1); }
std::string GetCapturedStdout() { return finish(0); }
std::string GetCapturedStderr() { return finish(1); }

}  // namespace internal

std::string TempDir() {
    const char *directory = getenv("TEST_TMPDIR");
    if (directory == nullptr || *directory == '\0') return "/tmp/";
    std::string path = directory;
    // Callers can append a file name directly: "/x" becomes "/x/".
    if (path.back() != '/') path += '/';
    return path;
}

}  // namespace testing
