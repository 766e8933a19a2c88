#include "report/junit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/run_table.h"
#include "report/console.h"
#include "report/events.h"
#include "run/parallel/merge.h"

namespace test_t {
namespace junit {
namespace {

struct Case {
    bool ran = false;
    bool skipped = false;
    uint64_t failed_checks = 0;
    double seconds = 0;
    std::vector<std::string> failures;
    std::string out;
};

// XML text: markup characters escaped, control characters (which XML 1.0
// cannot hold at all) and bytes that are not UTF-8 shown as U+FFFD.
std::string escape(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            switch (c) {
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '&': out += "&amp;"; break;
                case '"': out += "&quot;"; break;
                case '\'': out += "&apos;"; break;
                case '\t': case '\n': out += static_cast<char>(c); break;
                // A raw carriage return would be read back as a line feed.
                case '\r': out += "&#13;"; break;
                default:
                    if (c < 0x20 || c == 0x7f) out += "\xEF\xBF\xBD";
                    else out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        // A well-formed UTF-8 sequence of 2 to 4 bytes is kept as it is.
        size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
        if (c >= 0xF5) length = 0;
        bool valid = length > 0 && i + length <= n;
        for (size_t k = 1; valid && k < length; ++k) valid = (s[i + k] & 0xC0) == 0x80;
        if (valid && length == 3) {
            const unsigned v = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6);
            valid = v >= 0x800 && (v < 0xD800 || v > 0xDFFF);
        }
        if (valid && length == 4) {
            const unsigned v = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12);
            valid = v >= 0x10000 && v <= 0x10FFFF;
        }
        if (valid) {
            out.append(text, i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::string first_line(const std::string &text) { return text.substr(0, text.find('\n')); }

void write(const char *path, const char *program, double seconds, const std::vector<Case> &cases) {
    if (path == nullptr) return;
    std::string suite = program != nullptr ? program : "test_t";
    const size_t slash = suite.rfind('/');
    if (slash != std::string::npos) suite = suite.substr(slash + 1);

    uint64_t tests = 0, failures = 0, skipped = 0;
    for (const Case &c : cases) {
        if (!c.ran) continue;
        ++tests;
        if (c.failed_checks != 0) ++failures;
        else if (c.skipped) ++skipped;
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    char buffer[256];
    snprintf(buffer, sizeof buffer,
             "<testsuites tests=\"%lu\" failures=\"%lu\" errors=\"0\" skipped=\"%lu\" time=\"%.6f\">\n",
             static_cast<unsigned long>(tests), static_cast<unsigned long>(failures),
             static_cast<unsigned long>(skipped), seconds);
    xml += buffer;
    snprintf(buffer, sizeof buffer,
             "  <testsuite name=\"%s\" tests=\"%lu\" failures=\"%lu\" errors=\"0\" skipped=\"%lu\" time=\"%.6f\">\n",
             escape(suite).c_str(), static_cast<unsigned long>(tests),
             static_cast<unsigned long>(failures), static_cast<unsigned long>(skipped), seconds);
    xml += buffer;
    for (size_t position = 0; position < cases.size(); ++position) {
        const Case &c = cases[position];
        if (!c.ran) continue;
        const Entry &entry = entry_at(position);
        const std::string name = entry.name + "." + std::to_string(entry.number);
        snprintf(buffer, sizeof buffer, "%.6f", c.seconds);
        xml += "    <testcase name=\"" + escape(name) + "\" classname=\"" + escape(suite) +
               "\" time=\"" + buffer + "\">\n";
        if (c.failed_checks != 0) {
            for (const std::string &failure : c.failures)
                xml += "      <failure message=\"" + escape(first_line(failure)) +
                       "\" type=\"failure\">" + escape(failure) + "</failure>\n";
        } else if (c.skipped) {
            xml += "      <skipped/>\n";
        }
        if (!c.out.empty()) xml += "      <system-out>" + escape(c.out) + "</system-out>\n";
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
        c.failures.swap(e.entry->failures);
        e.entry->failures.clear();
        if (e.failed != 0 && c.failures.empty())
            c.failures.push_back(std::to_string(e.failed) + " checks failed");
    }
    void report_ended(const ReportEnded &e) override { write(path, e.program, e.seconds, cases); }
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
    keep_failures = true;
}

}  // namespace junit
}  // namespace test_t
