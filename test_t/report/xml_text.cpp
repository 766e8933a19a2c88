#include "xml_text.h"

namespace test_t {
namespace {

constexpr const char replacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence of 2 to 4 bytes at s[i],
// or 0; `code` is its code point.
size_t utf8_sequence(const unsigned char *s, size_t i, size_t n, unsigned long &code) {
    const unsigned char c = s[i];
    const size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || length > n - i) return 0;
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
        // A byte that starts no UTF-8 sequence is one U+FFFD, as is a
        // sequence whose code point is not an XML character.
        unsigned long code = 0;
        const size_t length = utf8_sequence(s, i, n, code);
        if (length == 0) {
            out += replacement;
            ++i;
            continue;
        }
        if (code == 0xFFFE || code == 0xFFFF) out += replacement;
        else out.append(text, i, length);
        i += length;
    }
    return out;
}

}  // namespace test_t
