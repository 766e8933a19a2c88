/*
 * Keeps one record per test in memory while a run goes on, then writes them all as a JUnit XML
 * report. prepare() must come first: it sizes the records and maps each label to its place in the
 * run list. begin_case() points the calling thread at its record, the calls for failures, skips
 * and output add to it, and end_case() completes it and lets it go. write() walks the run list in
 * the same order to turn the records into XML.
 */
#include "junit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "internal.h"
#include "report/xml_text.h"

namespace test_t {
namespace junit {
namespace {

// ran stays false until end_case(), so a test left out of the run, or begun but not ended, gets no
// entry in the report.
struct Case {
    bool ran = false;
    bool skipped = false;
    uint64_t failed_checks = 0;
    double seconds = 0;
    std::vector<std::string> failures;
    std::string out;
};

bool on = false;
std::vector<Case> cases;                                // by position in the run list
// The key is the address, not the text: an equal label stored elsewhere is not found.
std::unordered_map<const char *, size_t> position_of;  // label pointer -> position
// Null outside a test and on a thread that has not begun one; the calls that add to a record then
// do nothing.
thread_local Case *current = nullptr;

Case *case_of(const char *label) {
    const auto found = position_of.find(label);
    return found == position_of.end() ? nullptr : &cases[found->second];
}

// A number of seconds as the file writes it, whatever its size.
std::string seconds_text(double seconds) {
    // Given no buffer, snprintf only measures: 0.5 gives 8, for 0.500000.
    const int length = snprintf(nullptr, 0, "%.6f", seconds);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    snprintf(text.data(), text.size() + 1, "%.6f", seconds);
    return text;
}

std::string first_line(const std::string &text) { return text.substr(0, text.find('\n')); }

}  // namespace

void prepare() {
    on = true;
    cases.assign(static_cast<size_t>(count_tests), Case{});
    position_of.clear();
    size_t position = 0;
    for (const func_node *node = f_beging; node != nullptr; node = node->next)
        position_of[node->label] = position++;
}

void begin_case(const char *label) {
    if (!on) return;
    current = case_of(label);
    // Running a test again wipes its record, so the report shows the last run.
    if (current != nullptr) *current = Case{};
}

void end_case(const char *, const struct timespec &start, const struct timespec &end,
              uint64_t failed_checks) {
    if (!on || current == nullptr) return;
    current->ran = true;
    current->seconds = diff_timespec_seconds(end, start);
    current->failed_checks = failed_checks;
    // A failed case needs a message to get a failure element: 3 failed checks without one become
    // "3 checks failed".
    if (failed_checks != 0 && current->failures.empty())
        current->failures.push_back(std::to_string(failed_checks) + " checks failed");
    current = nullptr;
}

void add_failure(const std::string &message) {
    if (current != nullptr) current->failures.push_back(message);
}

void mark_skipped() {
    if (current != nullptr) current->skipped = true;
}

bool capturing() { return current != nullptr; }

void capture(const std::string &text) {
    if (current != nullptr) current->out += text;
}

void write(const char *path, const char *program, double seconds) {
    if (!on || path == nullptr) return;
    std::string suite = program != nullptr ? program : "test_t";
    const size_t slash = suite.rfind('/');
    if (slash != std::string::npos) suite = suite.substr(slash + 1);

    uint64_t tests = 0, failures = 0, skipped = 0;
    for (const Case &c : cases) {
        if (!c.ran) continue;
        ++tests;
        // A failure outweighs a skip: a test with both counts as failed only, and the loop below
        // chooses its elements the same way.
        if (c.failed_checks != 0) ++failures;
        else if (c.skipped) ++skipped;
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The schema CI systems read takes the skipped count on <testsuite> only.
    xml += "<testsuites tests=\"" + std::to_string(tests) + "\" failures=\"" +
           std::to_string(failures) + "\" errors=\"0\" time=\"" + seconds_text(seconds) + "\">\n";
    xml += "  <testsuite name=\"" + xml_escape(suite) + "\" tests=\"" + std::to_string(tests) +
           "\" failures=\"" + std::to_string(failures) + "\" errors=\"0\" skipped=\"" +
           std::to_string(skipped) + "\" time=\"" + seconds_text(seconds) + "\">\n";
    size_t position = 0;
    // position moves in the loop header, so it stays in step when a test is passed over; the list
    // must still have the order that prepare() saw.
    for (const func_node *node = f_beging; node != nullptr; node = node->next, ++position) {
        const Case &c = cases[position];
        if (!c.ran) continue;
        const std::string name = test_name(node->label) + "." + std::to_string(extract_num__f(node->label));
        xml += "    <testcase name=\"" + xml_escape(name) + "\" classname=\"" + xml_escape(suite) +
               "\" time=\"" + seconds_text(c.seconds) + "\">\n";
        if (c.failed_checks != 0) {
            for (const std::string &failure : c.failures)
                xml += "      <failure message=\"" + xml_escape(first_line(failure)) +
                       "\" type=\"failure\">" + xml_escape(failure) + "</failure>\n";
        } else if (c.skipped) {
            xml += "      <skipped/>\n";
        }
        if (!c.out.empty()) xml += "      <system-out>" + xml_escape(c.out) + "</system-out>\n";
        xml += "    </testcase>\n";
    }
    xml += "  </testsuite>\n</testsuites>\n";

    FILE *file = fopen(path, "w");
    if (file == nullptr) {
        fprintf(stderr, "test_t: cannot write JUnit report '%s': %s\n", path, strerror(errno));
        return;
    }
    const bool written = fwrite(xml.data(), 1, xml.size(), file) == xml.size();
    // Saved now because fclose() may change errno.
    const int error = errno;
    // fclose() comes first in the condition, so the file is closed even after a short write; it
    // also flushes, so a full disk may show only here.
    if (fclose(file) != 0 || !written)
        fprintf(stderr, "test_t: cannot write JUnit report '%s' in full: %s\n", path,
                strerror(written ? errno : error));
}

}  // namespace junit
}  // namespace test_t
