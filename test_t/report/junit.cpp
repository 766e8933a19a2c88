#include "report/junit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/run_table.h"
#include "report/console.h"
#include "report/events.h"
#include "report/xml_text.h"
#include "run/parallel/merge.h"

namespace test_t {
namespace junit {
namespace {

struct Case {
    bool ran = false;
    bool skipped = false;
    bool skip_test = false;  // SKIP_TEST, with its reason
    std::string reason;
    uint64_t failed_checks = 0;
    double seconds = 0;
    std::vector<std::string> failures;
    std::string out;
};

// A number of seconds as the file writes it, whatever its size.
std::string seconds_text(double seconds) {
    const int length = snprintf(nullptr, 0, "%.6f", seconds);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    snprintf(text.data(), text.size() + 1, "%.6f", seconds);
    return text;
}

std::string first_line(const std::string &text) { return text.substr(0, text.find('\n')); }

// The cases of every round, by position in the run list.
using Rounds = std::vector<std::vector<Case>>;

void write(const char *path, const char *program, double seconds, const Rounds &all) {
    if (path == nullptr) return;
    std::string suite = program != nullptr ? program : "test_t";
    const size_t slash = suite.rfind('/');
    if (slash != std::string::npos) suite = suite.substr(slash + 1);

    uint64_t tests = 0, failures = 0, skipped = 0;
    for (const std::vector<Case> &cases : all)
    for (const Case &c : cases) {
        if (!c.ran) continue;
        ++tests;
        if (c.failed_checks != 0) ++failures;
        else if (c.skipped || c.skip_test) ++skipped;
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The schema CI systems read takes the skipped count on <testsuite> only.
    xml += "<testsuites tests=\"" + std::to_string(tests) + "\" failures=\"" +
           std::to_string(failures) + "\" errors=\"0\" time=\"" + seconds_text(seconds) + "\">\n";
    xml += "  <testsuite name=\"" + xml_escape(suite) + "\" tests=\"" + std::to_string(tests) +
           "\" failures=\"" + std::to_string(failures) + "\" errors=\"0\" skipped=\"" +
           std::to_string(skipped) + "\" time=\"" + seconds_text(seconds) + "\">\n";
    for (const std::vector<Case> &cases : all)
    for (size_t position = 0; position < cases.size(); ++position) {
        const Case &c = cases[position];
        if (!c.ran) continue;
        const Entry &entry = entry_at(position);
        const std::string name = entry.name + "." + std::to_string(entry.number);
        xml += "    <testcase name=\"" + xml_escape(name) + "\" classname=\"" + xml_escape(suite) +
               "\" time=\"" + seconds_text(c.seconds) + "\">\n";
        if (c.failed_checks != 0) {
            for (const std::string &failure : c.failures)
                xml += "      <failure message=\"" + xml_escape(first_line(failure)) +
                       "\" type=\"failure\">" + xml_escape(failure) + "</failure>\n";
        } else if (c.skip_test) {
            xml += "      <skipped message=\"" + xml_escape(c.reason) + "\"/>\n";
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
        report_undelivered = true;
        return;
    }
    const bool written = fwrite(xml.data(), 1, xml.size(), file) == xml.size();
    const int error = errno;
    if (fclose(file) != 0 || !written) {
        report_undelivered = true;
        fprintf(stderr, "test_t: cannot write JUnit report '%s' in full: %s\n", path,
                strerror(written ? errno : error));
    }
}

// The cases by position in the run list; each is written by the one
// thread that runs its test.
struct JUnit final : Listener {
    const char *path = nullptr;
    std::vector<Case> cases;
    Rounds earlier;  // the rounds before the current one

    // A new round comes when no test runs: the last round's cases are kept.
    void round_started(const RoundStarted &e) override {
        if (e.round <= 1) return;
        earlier.push_back(cases);
        cases.assign(cases.size(), Case{});
    }

    void test_started(const TestStarted &e) override {
        if (e.entry == nullptr || e.entry->number >= cases.size()) return;
        Case &c = cases[e.entry->number];
        c = Case{};
        // The test's lines from here to its end are its output.
        capture_lines(&c.out);
    }
    void test_ended(const TestEnded &e) override {
        capture_lines(nullptr);
        if (e.entry == nullptr || e.entry->number >= cases.size()) return;
        Case &c = cases[e.entry->number];
        c.ran = true;
        c.seconds = diff_timespec_seconds(e.end, e.start);
        c.failed_checks = e.failed;
        c.skipped = e.entry->skipped;
        c.skip_test = e.entry->skip_test;
        c.reason = e.entry->skip_reason;
        c.failures.swap(e.entry->failures);
        e.entry->failures.clear();
        if (e.failed != 0 && c.failures.empty())
            c.failures.push_back(std::to_string(e.failed) + " checks failed");
    }
    void report_ended(const ReportEnded &e) override {
        earlier.push_back(cases);
        write(path, e.program, e.seconds, earlier);
        earlier.clear();
    }
};

JUnit *listener = nullptr;

}  // namespace

void start(const char *path) {
    build_run_table();
    if (listener == nullptr) {
        listener = new JUnit;
        if (!add_listener(listener)) return;
    }
    listener->path = path;
    listener->cases.assign(table_size(), Case{});
    listener->earlier.clear();
    keep_failures = true;
}

}  // namespace junit
}  // namespace test_t
