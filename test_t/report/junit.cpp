#include "report/junit.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_table.h"
#include "core/test_name.h"
#include "report/console.h"
#include "report/decimal.h"
#include "report/events.h"
#include "report/raw_writer.h"
#include "report/report_file.h"
#include "core/descriptors.h"
#include "report/slot_log.h"
#include "report/xml_text.h"
#include "run/parallel/merge.h"

namespace test_t {
namespace junit {

std::string failure_summary(const std::string &message) {
    std::string summary;
    size_t at = 0;
    bool first = true;
    while (at < message.size()) {
        size_t end = message.find('\n', at);
        if (end == std::string::npos) end = message.size();
        size_t begin = at;
        at = end + 1;
        while (begin < end && (message[begin] == ' ' || message[begin] == '\t')) ++begin;
        while (end > begin && (message[end - 1] == ' ' || message[end - 1] == '\t' ||
                               message[end - 1] == '\r'))
            --end;
        // The header names the place, which the element's text holds.
        const bool header = first && end - begin >= 7 && message.compare(end - 7, 7, "Failure") == 0;
        first = false;
        if (header || begin == end) continue;
        if (message[end - 1] == ':') {
            --end;
            while (end > begin && message[end - 1] == ' ') --end;
        }
        if (!summary.empty()) summary += "; ";
        summary.append(message, begin, end - begin);
    }
    return summary.empty() ? message.substr(0, message.find('\n')) : summary;
}

namespace {

struct Case {
    bool ran = false;
    // SKIP_TEST, with its reason: the verdict skipped. The going-on SKIP is
    // a note, and its case passes or fails by its checks, as the summary
    // counts it.
    bool skip_test = false;
    std::string reason;
    uint64_t failed_checks = 0;
    double seconds = 0;
    struct timespec start{};
    std::vector<std::string> failures;
    std::string error;  // how an isolated test ended abnormally, or empty
    std::string out;    // what the test printed through the framework
    std::string head;      // the opening of the <testcase> element, up to its time
    std::string fragment;  // the whole element, rendered at the test's end
};

struct Round {
    std::vector<Case> cases;  // by position in the run table
    struct timespec start{};
    struct timespec end{};
};

double seconds_between(const struct timespec &from, const struct timespec &to) {
    const double seconds = static_cast<double>(to.tv_sec - from.tv_sec) +
                           static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e9;
    return seconds > 0 ? seconds : 0;
}

// Where the file's bytes go: its descriptor, where the first failed write
// is kept and ends the writing, or, with `text` set, that text (a case
// rendered at its end).
struct XmlSink {
    int fd = -1;
    std::string *text = nullptr;
    bool failed = false;
    int error = 0;
    void operator()(const char *data, size_t size) {
        if (text != nullptr) {
            text->append(data, size);
        } else if (!failed && !write_all(fd, data, size)) {
            failed = true;
            error = errno;
        }
    }
};

// The file's writer; the abnormal end writes with it too.
struct RawFile : RawWriter<4096, XmlSink> {
    // Seconds with 6 decimals.
    void put_seconds(double seconds) {
        const uint64_t micro = seconds > 0 ? static_cast<uint64_t>(std::llround(seconds * 1e6)) : 0;
        put_number(micro / 1000000);
        char fraction[7];
        uint64_t rest = micro % 1000000;
        fraction[0] = '.';
        for (int i = 6; i >= 1; --i, rest /= 10) fraction[i] = static_cast<char>('0' + rest % 10);
        put(fraction, 7);
    }
    void put_escaped(std::string_view text_, bool attribute = false) {
        xml_escape_to(
            text_.data(), text_.size(), [this](const char *piece, size_t n) { put(piece, n); },
            attribute);
    }
    void put_attribute(std::string_view text_) { put_escaped(text_, true); }
};

// The <error> element of a test that ended abnormally.
void put_error(RawFile &xml, const char *type, const char *message) {
    xml.put("      <error message=\"");
    xml.put_attribute(message);
    xml.put("\" type=\"");
    xml.put_attribute(type);
    xml.put("\">");
    xml.put_escaped(message);
    xml.put("</error>\n");
}

void put_output(RawFile &xml, const std::string &out) {
    if (out.empty()) return;
    xml.put("      <system-out>");
    xml.put_escaped(out);
    xml.put("</system-out>\n");
}

// The case's whole element, made at its end.
std::string render_case(const Case &c) {
    std::string text;
    RawFile xml;
    xml.sink.text = &text;
    xml.put(c.head);
    xml.put_seconds(c.seconds);
    xml.put("\">\n");
    if (!c.error.empty()) {
        const std::string type = c.error.substr(0, c.error.find(' '));
        put_error(xml, type.c_str(), c.error.c_str());
    } else if (c.failed_checks != 0) {
        // What differed in the first failure; every message in the text.
        xml.put("      <failure message=\"");
        xml.put_attribute(failure_summary(c.failures.front()));
        xml.put("\" type=\"failure\">");
        for (const std::string &failure : c.failures) xml.put_escaped(failure);
        xml.put("</failure>\n");
    } else if (c.skip_test) {
        xml.put("      <skipped message=\"");
        xml.put_attribute(c.reason);
        xml.put("\"/>\n");
    }
    put_output(xml, c.out);
    xml.put("    </testcase>\n");
    xml.flush();
    return text;
}

struct Counts {
    uint64_t tests = 0, failures = 0, errors = 0, skipped = 0;
    void add(const Case &c) {
        ++tests;
        if (!c.error.empty()) ++errors;
        else if (c.failed_checks != 0) ++failures;
        else if (c.skip_test) ++skipped;
    }
    void add(const Counts &other) {
        tests += other.tests;
        failures += other.failures;
        errors += other.errors;
        skipped += other.skipped;
    }
};

void put_counts(RawFile &xml, const Counts &counts) {
    xml.put(" tests=\"");
    xml.put_number(counts.tests);
    xml.put("\" failures=\"");
    xml.put_number(counts.failures);
    xml.put("\" errors=\"");
    xml.put_number(counts.errors);
    xml.put("\"");
}

// The cases of the run, round by round, and the cases of the tests that
// an abnormal end stopped.
struct JUnit final : Listener {
    const char *path = nullptr;
    std::string temp;  // the name the file is written under first
    std::string program = "test_t";
    std::vector<Round> earlier;  // the rounds before the current one
    Round current;
    int64_t rounds = 0;  // 0: a run of one round; -1: until a round fails
    // Per case of the current round: its fragment is complete (read by
    // the abnormal end).
    std::unique_ptr<std::atomic<bool>[]> ready;
    struct timespec started{};

    void round_started(const RoundStarted &e) override {
        rounds = e.rounds;
        if (e.round <= 1) return;
        // A new round comes when no test runs.
        current.end = now();
        earlier.push_back(current);
        current.cases.assign(current.cases.size(), Case{});
        current.start = now();
        for (size_t k = 0; k < current.cases.size(); ++k)
            ready[k].store(false, std::memory_order_relaxed);
    }
    void test_started(const TestStarted &e) override {
        if (e.entry == nullptr || e.entry->number >= current.cases.size()) return;
        Case &c = current.cases[e.entry->number];
        ready[e.entry->number].store(false, std::memory_order_release);
        c = Case{};
        c.start = now();
        const SuiteAndName names = junit_name(*e.entry, program);
        c.head = "    <testcase name=\"" + xml_escape_attribute(names.name) + "\" classname=\"" +
                 xml_escape_attribute(names.suite) + "\" time=\"";
        start_capture(&c.out);
    }
    void text(const char *text, size_t size) override { capture(text, size); }
    // What an isolated test's child printed on its own.
    void printed(const char *text, size_t size) override { capture(text, size); }
    void test_ended(const TestEnded &e) override {
        start_capture(nullptr);
        if (e.entry == nullptr || e.entry->number >= current.cases.size()) return;
        Case &c = current.cases[e.entry->number];
        c.ran = true;
        c.seconds = diff_timespec_seconds(e.end, e.start);
        c.failed_checks = e.failed;
        c.skip_test = e.entry->skip_test;
        c.reason = e.entry->skip_reason;
        c.failures.swap(e.entry->failures);
        e.entry->failures.clear();
        c.error = e.entry->error;
        if (e.failed != 0 && c.failures.empty())
            c.failures.push_back(std::to_string(e.failed) + " checks failed");
        try {
            c.fragment = render_case(c);
        } catch (const std::bad_alloc &) {
            // Short of memory: the case without the text it printed (the
            // report keeps that); without memory even for this, the run ends.
            std::string().swap(c.out);
            c.fragment = render_case(c);
        }
        // The fragment holds all that is written of the case.
        std::string().swap(c.out);
        std::vector<std::string>().swap(c.failures);
        ready[e.entry->number].store(true, std::memory_order_release);
    }
    void report_ended(const ReportEnded &e) override {
        if (path == nullptr) return;
        current.end = now();
        const double seconds = e.seconds;
        if (!write_report_file("JUnit report", path, [&](int fd) {
                RawFile xml;
                xml.sink.fd = fd;
                write_document(xml, seconds, nullptr, 0, current.end);
                xml.flush();
                errno = xml.sink.error;
                return !xml.sink.failed;
            }))
            report_undelivered = true;
    }

    // Whether the round's case at `position` goes in the file: a test
    // that ended (in the current round, one whose end is complete).
    bool written(const Round &round, size_t position) const {
        if (&round != &current) return round.cases[position].ran;
        return ready[position].load(std::memory_order_acquire);
    }
    static bool is_abnormal(size_t position, const AbnormalCase *abnormal, size_t count) {
        for (size_t k = 0; k < count; ++k)
            if (abnormal[k].position == position) return true;
        return false;
    }
    Counts counts_of(const Round &round, const AbnormalCase *abnormal, size_t count) const {
        Counts counts;
        const bool is_current = &round == &current;
        for (size_t position = 0; position < round.cases.size(); ++position) {
            if (is_current && is_abnormal(position, abnormal, count)) continue;
            if (written(round, position)) counts.add(round.cases[position]);
        }
        if (!is_current) return counts;
        for (size_t k = 0; k < count; ++k)
            if (abnormal[k].position < round.cases.size() &&
                !round.cases[abnormal[k].position].head.empty())
                ++counts.tests, ++counts.errors;
        return counts;
    }
    // A round's suite: "<program>", or "<program> (round 2 of 3)".
    void put_suite_name(RawFile &xml, uint64_t number) const {
        xml.put_attribute(program);
        if (rounds == 0) return;
        xml.put(" (round ");
        xml.put_number(number);
        if (rounds > 0) {
            xml.put(" of ");
            xml.put_number(static_cast<uint64_t>(rounds));
        }
        xml.put(")");
    }
    void write_suite(RawFile &xml, const Round &round, uint64_t number, double seconds,
                     const AbnormalCase *abnormal, size_t count,
                     const struct timespec &at) const {
        const bool is_current = &round == &current;
        const Counts counts = counts_of(round, abnormal, count);
        xml.put("  <testsuite name=\"");
        put_suite_name(xml, number);
        xml.put("\"");
        put_counts(xml, counts);
        // The schema CI systems read takes the skipped count on <testsuite> only.
        xml.put(" skipped=\"");
        xml.put_number(counts.skipped);
        xml.put("\" time=\"");
        xml.put_seconds(seconds);
        xml.put("\">\n");
        for (size_t position = 0; position < round.cases.size(); ++position) {
            if (is_current && is_abnormal(position, abnormal, count)) continue;
            if (written(round, position)) xml.put(round.cases[position].fragment);
        }
        if (!is_current) {
            xml.put("  </testsuite>\n");
            return;
        }
        for (size_t k = 0; k < count; ++k) {
            if (abnormal[k].position >= round.cases.size()) continue;
            const Case &c = round.cases[abnormal[k].position];
            if (c.head.empty()) continue;
            xml.put(c.head);
            xml.put_seconds(seconds_between(c.start, at));
            xml.put("\">\n");
            put_error(xml, abnormal[k].type, abnormal[k].message);
            // What it printed before its end (its own case's text, which
            // outlives the thread).
            put_output(xml, c.out);
            xml.put("    </testcase>\n");
        }
        xml.put("  </testsuite>\n");
    }
    // The whole file; `abnormal` names the tests that an abnormal end
    // stopped at `at`.
    void write_document(RawFile &xml, double seconds, const AbnormalCase *abnormal, size_t count,
                        const struct timespec &at) const {
        Counts total;
        for (const Round &round : earlier) total.add(counts_of(round, nullptr, 0));
        total.add(counts_of(current, abnormal, count));
        xml.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites");
        put_counts(xml, total);
        xml.put(" time=\"");
        xml.put_seconds(seconds);
        xml.put("\">\n");
        uint64_t number = 1;
        for (const Round &round : earlier)
            write_suite(xml, round, number++, seconds_between(round.start, round.end), nullptr, 0,
                        at);
        write_suite(xml, current, number,
                    earlier.empty() ? seconds : seconds_between(current.start, at), abnormal,
                    count, at);
        xml.put("</testsuites>\n");
    }

    // ---- system-out: what the test printed through the framework ----
    // Past `out_limit` bytes the rest is left out, and a last line says
    // how much: the report and the logs still get everything. The line is
    // kept up to date in the text itself, so that a test's child process
    // (--isolate) hands over a text that says it.
    static constexpr size_t out_limit = 1024 * 1024;
    static thread_local uint64_t left_out;
    static thread_local size_t cut_at;  // where the line that says it starts
    static void start_capture(std::string *sink) {
        capture_lines(sink);
        left_out = 0;
    }
    static void capture(const char *data, size_t size) {
        std::string *sink = captured_lines();
        if (sink == nullptr) return;
        try {
            capture_into(*sink, data, size);
        } catch (const std::bad_alloc &) {
            // Short of memory: the text ends where it is, and says so
            // when it can.
            if (left_out == 0) cut_at = sink->size();
            left_out += size;
            try {
                say_left_out(*sink);
            } catch (const std::bad_alloc &) {
                sink->resize(cut_at);
            }
        }
    }
    static void say_left_out(std::string &sink) {
        sink.resize(cut_at);
        char digits[max_decimal_size];
        sink.append("[... ");
        sink.append(digits, decimal_text(left_out, digits));
        sink.append(" more bytes left out: the report keeps them]\n");
    }
    static void capture_into(std::string &text, const char *data, size_t size) {
        std::string *sink = &text;
        if (left_out == 0) {
            const size_t room = sink->size() < out_limit ? out_limit - sink->size() : 0;
            if (size <= room) {
                sink->append(data, size);
                return;
            }
            sink->append(data, room);
            size -= room;
            if (!sink->empty() && sink->back() != '\n') sink->push_back('\n');
            cut_at = sink->size();
        }
        left_out += size;
        say_left_out(*sink);
    }
};

thread_local uint64_t JUnit::left_out = 0;
thread_local size_t JUnit::cut_at = 0;

JUnit *listener = nullptr;

JUnit *the_listener() {
    if (listener == nullptr) {
        listener = new JUnit;
        if (!add_listener(listener)) return listener;
    }
    return listener;
}

}  // namespace

void start(const char *path) {
    build_run_table();
    JUnit &j = *the_listener();
    j.path = path;
    j.temp = temporary_name(path);
    j.earlier.clear();
    j.current.cases.assign(table_size(), Case{});
    j.ready.reset(new std::atomic<bool>[table_size()]());
    j.started = now();
    j.current.start = j.started;
    keep_failures = true;
}

void set_program(const char *program) { the_listener()->program = program_name(program); }

void write_abnormally(const AbnormalCase *abnormal, size_t count) {
    if (listener == nullptr || listener->path == nullptr || !listener->ready) return;
    const JUnit &j = *listener;
    ReportFile file;
    if (!open_report_file(file, j.path, j.temp.c_str())) return;
    RawFile xml;
    xml.sink.fd = file.fd;
    struct timespec end;
    clock_gettime(CLOCK_REALTIME, &end);
    j.write_document(xml, seconds_between(j.started, end), abnormal, count, end);
    xml.flush();
    finish_report_file(file, j.path, j.temp.c_str(), !xml.sink.failed);
}

}  // namespace junit
}  // namespace test_t
