/*
 * Turns the run table into the forms GoogleTest's tools read: a printed list, an XML or JSON
 * report, and a marker line for skipped tests. start_run registers a listener; at a test's end it
 * copies the failure messages aside, and once the whole run is over it groups the table's entries
 * into suites, renders them as one string and writes the file. list_tests uses the same grouping
 * and writing without running anything. Test ends may come from several threads, so the messages
 * are stored under a lock, while the rendering reads them without it.
 */
#include "report/gtest_output.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/descriptors.h"
#include "core/filter.h"
#include "core/options.h"
#include "core/run_control.h"
#include "core/run_table.h"
#include "core/test_name.h"
#include "report/console.h"
#include "report/events.h"
#include "report/report_file.h"
#include "report/xml_text.h"
#include "run/parallel/merge.h"

namespace test_t {
namespace gtest {
namespace {

// One test as the output shows it. `entry` points into the run table and is not owned, so the
// table must stay in place while the suites are in use.
struct Case {
    const Entry *entry;
    std::string name;
    bool run;  // false: a disabled test the run left out
};

// Tests that share a suite name. `cases` also holds disabled tests that were left out, so its size
// is larger than the number that ran when there are such tests. The counts and the time stay 0 in
// a list.
struct Suite {
    std::string name;
    std::vector<Case> cases;
    uint64_t failures = 0;
    uint64_t disabled = 0;
    uint64_t skipped = 0;
    double seconds = 0;
};

// The suites of the run (or of the list), in the order of their first test.
std::vector<Suite> suites_of(const std::string &program, bool listing) {
    build_run_table();
    std::vector<Suite> suites;
    std::unordered_map<std::string, size_t> suite_at;
    for (size_t position = 0; position < table_size(); ++position) {
        const Entry &entry = entry_at(position);
        const bool run = !listing && entry.selected;
        // A list asks the filters alone. A report takes the tests selected to run, and adds the
        // disabled ones that the filters match but the run left out.
        const bool shown = listing ? filters_select(entry)
                                   : run || (entry.disabled && filters_select(entry));
        if (!shown) continue;
        const SuiteAndName names = gtest_name(entry, program);
        // emplace offers the index a new suite would get and changes nothing when the name is
        // known. For A.x, B.y, A.z the suites are A at 0 and B at 1, and A.z joins index 0
        // although B came in between.
        const auto found = suite_at.emplace(names.suite, suites.size());
        if (found.second) suites.push_back(Suite{names.suite, {}});
        // Taken only after the push_back, which may move the suites; the map holds indexes, not
        // pointers, for the same reason.
        Suite *suite = &suites[found.first->second];
        suite->cases.push_back(Case{&entry, names.name, listing || run});
        if (listing) continue;
        // A case adds to one count at most, and a left-out test is counted as disabled before its
        // verdict is looked at. A verdict of not_run counts as skipped, in step with result_of.
        if (!run)
            ++suite->disabled;
        else if (is_failure(entry.verdict))
            ++suite->failures;
        else if (entry.verdict == Verdict::skipped || entry.verdict == Verdict::not_run)
            ++suite->skipped;
        // A sum over the tests, so with tests overlapping on several threads it can exceed the
        // time of the whole run.
        suite->seconds += entry.seconds;
    }
    return suites;
}

// ---- the report's texts ----

std::string attribute(const std::string &text) { return xml_escape_attribute(text); }

// Returns the text with its surrounding quotes, so callers add none.
std::string json_text(const std::string &text) {
    std::string out = "\"";
    // Read as unsigned: where char is signed, bytes from 0x80 up would be negative and pass for
    // control characters. This way UTF-8 sequences go through unchanged.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char code[8];
            snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string seconds_text(double seconds) {
    char text[32];
    snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

std::string number(uint64_t value) { return std::to_string(value); }

// The run's start, as GoogleTest writes it: local time to the millisecond.
struct timespec run_start{};

std::string timestamp() {
    struct tm local{};
    const time_t seconds = run_start.tv_sec;
    localtime_r(&seconds, &local);
    char text[40];
    const size_t n = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // Written over strftime's terminator. The milliseconds are cut, not rounded: 123987654 ns
    // gives ".123".
    snprintf(text + n, sizeof text - n, ".%03ld", run_start.tv_nsec / 1000000);
    return text;
}

// Each test's failure messages of its last run, taken as it ends (another
// reporter may take the entry's own afterwards); workers end tests at the
// same time.
pthread_mutex_t messages_lock = PTHREAD_MUTEX_INITIALIZER;
// Indexed by the entry's number. Created at the first test end that keeps messages, and null until
// then, which kept_messages allows for.
std::vector<std::vector<std::string>> *messages = nullptr;

void keep_messages(const Entry &entry) {
    pthread_mutex_lock(&messages_lock);
    if (messages == nullptr) messages = new std::vector<std::vector<std::string>>;
    // Grows to the whole table at once. An entry whose number still lies past the end is passed
    // over by the next check.
    if (messages->size() <= entry.number) messages->resize(table_size());
    if (entry.number < messages->size()) (*messages)[entry.number] = entry.failures;
    pthread_mutex_unlock(&messages_lock);
}

// Takes no lock: it is called while the report is rendered, after the last runner, when no test
// end writes any more. The reference stays valid because the empty list is static.
const std::vector<std::string> &kept_messages(const Entry &entry) {
    static const std::vector<std::string> none;
    return messages != nullptr && entry.number < messages->size() ? (*messages)[entry.number] : none;
}

// A failure's messages, each whole; a test that ended abnormally has that
// end as its first.
std::vector<std::string> failures_of(const Entry &entry) {
    // This local hides the file's `messages`; the kept ones are reached through kept_messages.
    std::vector<std::string> messages;
    if (!entry.error.empty()) messages.push_back(entry.error);
    for (const std::string &m : kept_messages(entry)) {
        size_t end = m.size();
        while (end > 0 && m[end - 1] == '\n') --end;
        std::string message = m.substr(0, end);
        // The layer's "<file>:<line>: Failure" heading is the bare place here.
        static const char heading[] = ": Failure\n";
        // The heading is 10 characters long and ends at the first newline. In "a.cc:12:
        // Failure\nx" that newline is at 16, so the comparison starts at 7 and the erase takes 9
        // characters, leaving "a.cc:12\nx" with its newline.
        const size_t first_line = message.find('\n');
        if (is_layer_test(entry) && first_line != std::string::npos &&
            first_line + 1 >= sizeof heading - 1 &&
            message.compare(first_line + 2 - sizeof heading, sizeof heading - 1, heading) == 0)
            message.erase(first_line + 2 - sizeof heading, sizeof heading - 2);
        messages.push_back(message);
    }
    // A failed test must give at least one message: xml_report closes the element at once when the
    // list is empty, and the failure would not show.
    if (messages.empty() && is_failure(entry.verdict)) messages.push_back("failed");
    return messages;
}

// The words are lower-case ASCII letters only, which json_report needs to turn them into capitals.
const char *result_of(const Case &c) {
    if (!c.run) return "suppressed";
    return c.entry->verdict == Verdict::skipped || c.entry->verdict == Verdict::not_run ? "skipped"
                                                                                        : "completed";
}

std::string skip_reason(const Entry &entry) {
    return entry.verdict == Verdict::not_run ? std::string("not run") : entry.skip_reason;
}

// The test's declaration, as attributes and as JSON members; nothing for
// a test registered without its place.
std::string xml_place(const Entry &e) {
    if (e.file == nullptr) return std::string();
    return " file=\"" + attribute(e.file) + "\" line=\"" + std::to_string(e.line) + "\"";
}

// Begins with the comma, so it can follow the name member directly and vanish whole when there is
// no place.
std::string json_place(const Entry &e) {
    if (e.file == nullptr) return std::string();
    return ",\n          \"file\": " + json_text(e.file) + ",\n          \"line\": " +
           std::to_string(e.line);
}

struct Totals {
    uint64_t tests = 0, failures = 0, disabled = 0;
};

Totals totals_of(const std::vector<Suite> &suites) {
    Totals t;
    for (const Suite &s : suites) {
        t.tests += s.cases.size();
        t.failures += s.failures;
        t.disabled += s.disabled;
    }
    return t;
}

// Each timestamp is the run's start, also on suites and cases. "errors" is fixed at 0: the text of
// an abnormal end goes among the failure messages instead.
std::string xml_report(const std::vector<Suite> &suites, double seconds) {
    const Totals t = totals_of(suites);
    const std::string stamp = timestamp();
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += "<testsuites tests=\"" + number(t.tests) + "\" failures=\"" + number(t.failures) +
         "\" disabled=\"" + number(t.disabled) + "\" errors=\"0\" time=\"" + seconds_text(seconds) +
         "\" timestamp=\"" + stamp + "\" name=\"AllTests\">\n";
    for (const Suite &s : suites) {
        x += "  <testsuite name=\"" + attribute(s.name) + "\" tests=\"" + number(s.cases.size()) +
             "\" failures=\"" + number(s.failures) + "\" disabled=\"" + number(s.disabled) +
             "\" skipped=\"" + number(s.skipped) + "\" errors=\"0\" time=\"" +
             seconds_text(s.seconds) + "\" timestamp=\"" + stamp + "\">\n";
        for (const Case &c : s.cases) {
            const Entry &e = *c.entry;
            x += "    <testcase name=\"" + attribute(c.name) + "\"" + xml_place(e) + " status=\"" +
                 (c.run ? "run" : "notrun") + "\" result=\"" + result_of(c) + "\" time=\"" +
                 seconds_text(c.run ? e.seconds : 0) + "\" timestamp=\"" + stamp +
                 "\" classname=\"" + attribute(s.name) + "\"";
            const std::vector<std::string> failures =
                c.run && is_failure(e.verdict) ? failures_of(e) : std::vector<std::string>{};
            // result_of returns a C string, so it is made a std::string to compare the characters
            // and not the pointers.
            const bool skipped = c.run && std::string(result_of(c)) == "skipped";
            if (failures.empty() && !skipped) {
                x += " />\n";
                continue;
            }
            x += ">\n";
            for (const std::string &f : failures)
                x += "      <failure message=\"" + attribute(f) + "\" type=\"\">" + xml_escape(f) +
                     "</failure>\n";
            if (skipped) x += "      <skipped message=\"" + attribute(skip_reason(e)) + "\" />\n";
            x += "    </testcase>\n";
        }
        x += "  </testsuite>\n";
    }
    return x + "</testsuites>\n";
}

// Differs from the XML in its values too: times end in "s", as in "0.012s", and `stamp` already
// carries its quotes.
std::string json_report(const std::vector<Suite> &suites, double seconds) {
    const Totals t = totals_of(suites);
    const std::string stamp = json_text(timestamp());
    std::string j = "{\n  \"tests\": " + number(t.tests) + ",\n  \"failures\": " + number(t.failures) +
                    ",\n  \"disabled\": " + number(t.disabled) + ",\n  \"errors\": 0,\n  \"timestamp\": " +
                    stamp + ",\n  \"time\": \"" + seconds_text(seconds) +
                    "s\",\n  \"name\": \"AllTests\",\n  \"testsuites\": [";
    for (size_t i = 0; i < suites.size(); ++i) {
        const Suite &s = suites[i];
        // The comma goes before each element but the first, since JSON allows none after the last.
        j += std::string(i == 0 ? "" : ",") + "\n    {\n      \"name\": " + json_text(s.name) +
             ",\n      \"tests\": " + number(s.cases.size()) + ",\n      \"failures\": " +
             number(s.failures) + ",\n      \"disabled\": " + number(s.disabled) +
             ",\n      \"skipped\": " + number(s.skipped) + ",\n      \"errors\": 0,\n      \"timestamp\": " +
             stamp + ",\n      \"time\": \"" + seconds_text(s.seconds) + "s\",\n      \"testsuite\": [";
        for (size_t k = 0; k < s.cases.size(); ++k) {
            const Case &c = s.cases[k];
            const Entry &e = *c.entry;
            std::string result = result_of(c);
            // Shifts lower-case letters to capitals: "completed" becomes "COMPLETED". The test for
            // "SKIPPED" below relies on this having been done.
            for (char &ch : result) ch = static_cast<char>(ch - 'a' + 'A');
            j += std::string(k == 0 ? "" : ",") + "\n        {\n          \"name\": " + json_text(c.name) +
                 json_place(e) + ",\n          \"status\": \"" + (c.run ? "RUN" : "NOTRUN") + "\",\n          \"result\": \"" +
                 result + "\",\n          \"timestamp\": " + stamp + ",\n          \"time\": \"" +
                 seconds_text(c.run ? e.seconds : 0) + "s\",\n          \"classname\": " +
                 json_text(s.name);
            if (c.run && is_failure(e.verdict)) {
                j += ",\n          \"failures\": [";
                const std::vector<std::string> failures = failures_of(e);
                for (size_t f = 0; f < failures.size(); ++f)
                    j += std::string(f == 0 ? "" : ",") + "\n            {\n              \"failure\": " +
                         json_text(failures[f]) + ",\n              \"type\": \"\"\n            }";
                j += "\n          ]";
            }
            if (result == "SKIPPED") j += ",\n          \"skipped\": {\"message\": " + json_text(skip_reason(e)) + "}";
            j += "\n        }";
        }
        j += "\n      ]\n    }";
    }
    return j + "\n  ]\n}\n";
}

// The list in GoogleTest's XML and JSON forms.
std::string xml_list(const std::vector<Suite> &suites) {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites tests=\"" +
                    number(totals_of(suites).tests) + "\" name=\"AllTests\">\n";
    for (const Suite &s : suites) {
        x += "  <testsuite name=\"" + attribute(s.name) + "\" tests=\"" + number(s.cases.size()) + "\">\n";
        for (const Case &c : s.cases)
            x += "    <testcase name=\"" + attribute(c.name) + "\"" + xml_place(*c.entry) + " />\n";
        x += "  </testsuite>\n";
    }
    return x + "</testsuites>\n";
}

std::string json_list(const std::vector<Suite> &suites) {
    std::string j = "{\n  \"tests\": " + number(totals_of(suites).tests) +
                    ",\n  \"name\": \"AllTests\",\n  \"testsuites\": [";
    for (size_t i = 0; i < suites.size(); ++i) {
        const Suite &s = suites[i];
        j += std::string(i == 0 ? "" : ",") + "\n    {\n      \"name\": " + json_text(s.name) +
             ",\n      \"tests\": " + number(s.cases.size()) + ",\n      \"testsuite\": [";
        for (size_t k = 0; k < s.cases.size(); ++k)
            j += std::string(k == 0 ? "" : ",") + "\n        {\n          \"name\": " +
                 json_text(s.cases[k].name) + json_place(*s.cases[k].entry) + "\n        }";
        j += "\n      ]\n    }";
    }
    return j + "\n  ]\n}\n";
}

// Looks at the first four characters only: "json" and "json:out.json" both give JSON, and other
// values give XML.
bool json_output() { return output != nullptr && strncmp(output, "json", 4) == 0; }

// Shared by the report and the list. Needs `output` set, and finding the path may already create
// folders.
bool write_output(const char *program, const std::string &text) {
    const std::string path = output_file(program);
    const bool written = write_report_file(json_output() ? "GoogleTest JSON report" : "GoogleTest XML report",
                                           path.c_str(), [&](int fd) { return write_all(fd, text.data(), text.size()); });
    // Records the failure beyond the return value, which report_ended does not look at.
    if (!written) report_undelivered = true;
    return written;
}

struct GtestListener final : Listener {
    constexpr GtestListener() = default;
    const char *program = nullptr;

    void test_ended(const TestEnded &e) override {
        if (e.entry == nullptr) return;
        // Comes before the return below, so that messages are kept for tests of each verdict, and
        // with `tap` set too.
        if (output != nullptr) keep_messages(*e.entry);
        // The marker that GoogleTest's tools read as a skip.
        if (tap || e.entry->verdict != Verdict::skipped) return;
        const SuiteAndName names = gtest_name(*e.entry, program_name(program));
        write_linef(Colour::none, Paint::lead, "[  SKIPPED ] %s.%s\n", names.suite.c_str(),
                    names.name.c_str());
    }

    void report_ended(const ReportEnded &e) override {
        if (output == nullptr) return;
        const std::vector<Suite> suites = suites_of(program_name(program), false);
        write_output(program, json_output() ? json_report(suites, e.seconds) : xml_report(suites, e.seconds));
    }
};

GtestListener listener;

}  // namespace

std::string output_file(const char *program) {
    if (output == nullptr) return std::string();
    const bool json = json_output();
    // The first colon ends the format, so the path may itself hold colons. "xml" and "xml:" both
    // lead to test_detail.xml, and "json:out/" to out/<program>.json.
    const char *colon = strchr(output, ':');
    const std::string path = colon != nullptr ? colon + 1 : "";
    const char *extension = json ? ".json" : ".xml";
    if (path.empty()) return std::string("test_detail") + extension;
    // As GoogleTest does, the folders of the path are made when missing
    // (CMake's gtest_discover_tests names files in a folder it does not
    // make).
    if (path.back() != '/') {
        // "a/b.xml" needs folder "a"; "b.xml" and "/b.xml" need none, hence the check for a slash
        // past position 0.
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0) make_folders(path.substr(0, slash));
        return path;
    }
    make_folders(path.substr(0, path.size() - 1));
    return path + program_name(program) + extension;
}

// Call it before the first test, so that the start time and `keep_failures` are in place. The
// listener keeps the `program` pointer itself, which must stay valid until the report is written.
void start_run(const char *program) {
    listener.program = program;
    clock_gettime(CLOCK_REALTIME, &run_start);
    // The report lists every failure's message.
    if (output != nullptr) keep_failures = true;
    // End events run in reverse order of registration, and the JUnit listener empties the entry's
    // failures at a test's end. This listener must therefore be added after that one to copy them
    // first.
    add_listener(&listener);
}

// Prints to standard output first, so the list appears even when the file then fails. Without
// `output` there is nothing more to write and the result is true.
bool list_tests(const char *program) {
    const std::vector<Suite> suites = suites_of(program_name(program), true);
    for (const Suite &s : suites) {
        printf("%s.\n", s.name.c_str());
        for (const Case &c : s.cases) printf("  %s\n", c.name.c_str());
    }
    if (output == nullptr) return true;
    return write_output(program, json_output() ? json_list(suites) : xml_list(suites));
}

}  // namespace gtest
}  // namespace test_t
