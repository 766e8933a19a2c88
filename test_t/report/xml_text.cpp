#include "xml_text.h"

namespace test_t {
namespace {

constexpr const char replacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at s[i] (2 to 4 bytes)
// whose code point XML 1.0 allows, or 0.
size_t allowed_sequence(const unsigned char *s, size_t i, size_t n) {
    const unsigned char c = s[i];
    const size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || length > n - i) return 0;
    unsigned long v = c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (s[i + k] & 0x3F);
    }
    static const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < least[length] || v > 0x10FFFF) return 0;  // overlong or beyond Unicode
    if (v >= 0xD800 && v <= 0xDFFF) return 0;          // surrogates
    if (v == 0xFFFE || v == 0xFFFF) return 0;          // not XML characters
    return length;
}

}  // namespace

std::string xml_escape(const std::string &text) {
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
                    if (c < 0x20 || c == 0x7f) out += replacement;
                    else out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        const size_t length = allowed_sequence(s, i, n);
        if (length != 0) {
            out.append(text, i, length);
            i += length;
        } else {
            out += replacement;
            ++i;
        }
    }
    return out;
}

}  // namespace test_t
