#include "report/junit.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "internal.h"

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

bool on = false;
std::vector<Case> cases;                                // by position in the run list
std::unordered_map<const char *, size_t> position_of;  // label pointer -> position
thread_local Case *current = nullptr;

Case *case_of(const char *label) {
    const auto found = position_of.find(label);
    return found == position_of.end() ? nullptr : &cases[found->second];
}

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
    if (current != nullptr) *current = Case{};
}

void end_case(const char *, const struct timespec &start, const struct timespec &end,
              uint64_t failed_checks) {
    if (!on || current == nullptr) return;
    current->ran = true;
    current->seconds = diff_timespec_seconds(end, start);
    current->failed_checks = failed_checks;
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
    size_t position = 0;
    for (const func_node *node = f_beging; node != nullptr; node = node->next, ++position) {
        const Case &c = cases[position];
        if (!c.ran) continue;
        const std::string name = test_name(node->label) + "." + std::to_string(extract_num__f(node->label));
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
        return;
    }
    const bool written = fwrite(xml.data(), 1, xml.size(), file) == xml.size();
    const int error = errno;
    if (fclose(file) != 0 || !written)
        fprintf(stderr, "test_t: cannot write JUnit report '%s' in full: %s\n", path,
                strerror(written ? errno : error));
}

}  // namespace junit
}  // namespace test_t
