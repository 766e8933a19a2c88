/*
 * Decodes multi-byte UTF-8 for the header's xml_escape_to, which turns a 0 from here into one
 * U+FFFD and moves on a single byte, and wraps that template for callers that want a std::string.
 */
#include "xml_text.h"

namespace test_t {
namespace xml_detail {

size_t utf8_sequence(const unsigned char *s, size_t i, size_t n, unsigned long &code) {
    const unsigned char c = s[i];
    // C0 and C1 could only begin overlong forms, and F5 upwards only code points past U+10FFFF.
    const size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || length > n - i) return 0;
    // Keeps the lead byte's payload bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
    code = c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (s[i + k] & 0x3F);
    }
    static const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF) return 0;  // overlong or beyond Unicode
    if (code >= 0xD800 && code <= 0xDFFF) return 0;          // surrogates are not UTF-8
    return length;
}

}  // namespace xml_detail

namespace {
std::string escaped(const std::string &text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    xml_escape_to(
        text.data(), text.size(), [&](const char *data, size_t size) { out.append(data, size); },
        attribute);
    return out;
}
}  // namespace

std::string xml_escape(const std::string &text) { return escaped(text, false); }

std::string xml_escape_attribute(const std::string &text) { return escaped(text, true); }

}  // namespace test_t
