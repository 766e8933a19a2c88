#include "report/junit.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/run_table.h"
#include "report/console.h"
#include "report/decimal.h"
#include "report/events.h"
#include "report/slot_log.h"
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
    std::string error;  // how an isolated test ended abnormally, or empty
    std::string out;
    std::string head;      // the opening of the <testcase> element, up to its time
    std::string fragment;  // the whole element, rendered at the test's end
};

std::string suite_name(const char *program) {
    std::string suite = program != nullptr ? program : "test_t";
    const size_t slash = suite.rfind('/');
    if (slash != std::string::npos) suite = suite.substr(slash + 1);
    return suite;
}

// A number of seconds as the file writes it, whatever its size.
std::string seconds_text(double seconds) {
    const int length = snprintf(nullptr, 0, "%.6f", seconds);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    snprintf(text.data(), text.size() + 1, "%.6f", seconds);
    return text;
}

std::string first_line(const std::string &text) { return text.substr(0, text.find('\n')); }

std::string case_head(const std::string &suite, size_t position) {
    const Entry &entry = entry_at(position);
    const std::string name = entry.name + "." + std::to_string(entry.number);
    return "    <testcase name=\"" + xml_escape(name) + "\" classname=\"" + xml_escape(suite) +
           "\" time=\"";
}

std::string render_case(const Case &c) {
    std::string xml = c.head + seconds_text(c.seconds) + "\">\n";
    if (!c.error.empty()) {
        const std::string type = c.error.substr(0, c.error.find(' '));
        xml += "      <error message=\"" + xml_escape(c.error) + "\" type=\"" + xml_escape(type) +
               "\">" + xml_escape(c.error) + "</error>\n";
    } else if (c.failed_checks != 0) {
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
    return xml;
}

// The cases of every round, by position in the run list.
using Rounds = std::vector<std::vector<Case>>;

void write(const char *path, const char *program, double seconds, const Rounds &all) {
    if (path == nullptr) return;
    const std::string suite = suite_name(program);

    uint64_t tests = 0, failures = 0, skipped = 0, errors = 0;
    for (const std::vector<Case> &cases : all) {
        for (const Case &c : cases) {
            if (!c.ran) continue;
            ++tests;
            if (!c.error.empty()) ++errors;
            else if (c.failed_checks != 0) ++failures;
            else if (c.skipped || c.skip_test) ++skipped;
        }
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The schema CI systems read takes the skipped count on <testsuite> only.
    xml += "<testsuites tests=\"" + std::to_string(tests) + "\" failures=\"" +
           std::to_string(failures) + "\" errors=\"" + std::to_string(errors) + "\" time=\"" +
           seconds_text(seconds) + "\">\n";
    xml += "  <testsuite name=\"" + xml_escape(suite) + "\" tests=\"" + std::to_string(tests) +
           "\" failures=\"" + std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
           "\" skipped=\"" + std::to_string(skipped) + "\" time=\"" + seconds_text(seconds) + "\">\n";
    for (const std::vector<Case> &cases : all) {
        for (const Case &c : cases) {
            if (!c.ran) continue;
            xml += c.fragment.empty() ? render_case(c) : c.fragment;
        }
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
    std::string suite = "test_t";
    std::vector<Case> cases;
    Rounds earlier;  // the rounds before the current one

    // A new round comes when no test runs: the last round's cases are kept.
    void round_started(const RoundStarted &e) override {
        if (e.round <= 1) return;
        earlier.push_back(cases);
        cases.assign(cases.size(), Case{});
    }
    // Per case: its fragment is complete (read by the abnormal end).
    std::unique_ptr<std::atomic<bool>[]> ready;
    struct timespec started{};

    void test_started(const TestStarted &e) override {
        if (e.entry == nullptr || e.entry->number >= cases.size()) return;
        Case &c = cases[e.entry->number];
        ready[e.entry->number].store(false, std::memory_order_release);
        c = Case{};
        c.head = case_head(suite, e.entry->number);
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
        c.error = e.entry->error;
        if (e.failed != 0 && c.failures.empty())
            c.failures.push_back(std::to_string(e.failed) + " checks failed");
        c.fragment = render_case(c);
        ready[e.entry->number].store(true, std::memory_order_release);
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
    listener->ready.reset(new std::atomic<bool>[table_size()]());
    listener->started = now();
    keep_failures = true;
}

void set_program(const char *program) {
    if (listener == nullptr) {
        listener = new JUnit;
        if (!add_listener(listener)) return;
    }
    listener->suite = suite_name(program);
}

namespace {

// The abnormal end's writer: fixed buffers, write(2).
struct RawFile {
    int fd = -1;
    char buffer[4096];
    size_t used = 0;
    bool failed = false;
    void flush() {
        if (used > 0 && !write_fully(fd, buffer, used)) failed = true;
        used = 0;
    }
    void put(const char *data, size_t size) {
        while (size > 0) {
            if (used == sizeof buffer) flush();
            const size_t piece = size < sizeof buffer - used ? size : sizeof buffer - used;
            memcpy(buffer + used, data, piece);
            used += piece;
            data += piece;
            size -= piece;
        }
    }
    void put(const char *text) { put(text, strlen(text)); }
    void put(const std::string &text) { put(text.data(), text.size()); }
    void put_number(uint64_t value) {
        char text[max_decimal_size];
        put(text, decimal_text(value, text));
    }
    void put_seconds(const struct timespec &from, const struct timespec &to) {
        int64_t micro = (static_cast<int64_t>(to.tv_sec) - from.tv_sec) * 1000000 +
                        (to.tv_nsec - from.tv_nsec) / 1000;
        if (micro < 0) micro = 0;
        put_number(static_cast<uint64_t>(micro / 1000000));
        char fraction[6];
        int64_t rest = micro % 1000000;
        for (int i = 5; i >= 0; --i, rest /= 10) fraction[i] = static_cast<char>('0' + rest % 10);
        put(".", 1);
        put(fraction, 6);
    }
    // Text escaped for XML, as far as the report's names and messages need.
    void put_escaped(const char *text) {
        for (; *text != '\0'; ++text) {
            switch (*text) {
                case '&': put("&amp;"); break;
                case '<': put("&lt;"); break;
                case '>': put("&gt;"); break;
                case '"': put("&quot;"); break;
                default: put(text, 1);
            }
        }
    }
};

}  // namespace

void write_abnormally(const AbnormalCase *abnormal, size_t count) {
    if (listener == nullptr || listener->path == nullptr || !listener->ready) return;
    JUnit &j = *listener;
    const size_t size = j.cases.size();
    auto is_abnormal = [&](size_t position) {
        for (size_t k = 0; k < count; ++k)
            if (abnormal[k].position == position) return true;
        return false;
    };
    uint64_t tests = 0, failures = 0, skipped = 0, errors = 0;
    for (size_t position = 0; position < size; ++position) {
        if (!j.ready[position].load(std::memory_order_acquire) || is_abnormal(position)) continue;
        const Case &c = j.cases[position];
        ++tests;
        if (!c.error.empty()) ++errors;
        else if (c.failed_checks != 0) ++failures;
        else if (c.skipped || c.skip_test) ++skipped;
    }
    for (size_t k = 0; k < count; ++k)
        if (abnormal[k].position < size && !j.cases[abnormal[k].position].head.empty())
            ++tests, ++errors;
    const int fd = open(j.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    RawFile out;
    out.fd = fd;
    struct timespec end;
    clock_gettime(CLOCK_REALTIME, &end);
    out.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites tests=\"");
    out.put_number(tests);
    out.put("\" failures=\"");
    out.put_number(failures);
    out.put("\" errors=\"");
    out.put_number(errors);
    out.put("\" time=\"");
    out.put_seconds(j.started, end);
    out.put("\">\n  <testsuite name=\"");
    out.put_escaped(j.suite.c_str());
    out.put("\" tests=\"");
    out.put_number(tests);
    out.put("\" failures=\"");
    out.put_number(failures);
    out.put("\" errors=\"");
    out.put_number(errors);
    out.put("\" skipped=\"");
    out.put_number(skipped);
    out.put("\" time=\"");
    out.put_seconds(j.started, end);
    out.put("\">\n");
    for (size_t position = 0; position < size; ++position) {
        if (j.ready[position].load(std::memory_order_acquire) && !is_abnormal(position))
            out.put(j.cases[position].fragment);
    }
    for (size_t k = 0; k < count; ++k) {
        if (abnormal[k].position >= size) continue;
        const Case &c = j.cases[abnormal[k].position];
        if (c.head.empty()) continue;
        out.put(c.head);
        out.put("0.000000\">\n      <error message=\"");
        out.put_escaped(abnormal[k].message);
        out.put("\" type=\"");
        out.put_escaped(abnormal[k].type);
        out.put("\">");
        out.put_escaped(abnormal[k].message);
        out.put("</error>\n    </testcase>\n");
    }
    out.put("  </testsuite>\n</testsuites>\n");
    out.flush();
    close(fd);
}

}  // namespace junit
}  // namespace test_t
