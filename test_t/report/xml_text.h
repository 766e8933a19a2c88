// Text that an XML 1.0 file can hold, for attribute values and content.
#ifndef TEST_T_XML_TEXT_H
#define TEST_T_XML_TEXT_H

#include <cstddef>
#include <string>

namespace test_t {

// The markup characters < > & " ' become entities and a carriage return
// becomes &#13; (in an attribute value a tab and a line feed too, which a
// reader would otherwise turn into spaces); every byte or code point that XML 1.0 cannot hold even
// as a reference (control characters other than tab, line feed and
// carriage return, U+FFFE, U+FFFF, surrogates, bytes that are not UTF-8)
// becomes U+FFFD, as does DEL. The result is well-formed in an attribute
// value or in element content.
std::string xml_escape(const std::string &text);
std::string xml_escape_attribute(const std::string &text);

// The same text handed piece by piece to out(data, size), without
// allocating: the writer of an abnormal end uses it too.
template <typename Out>
void xml_escape_to(const char *text, size_t size, Out &&out, bool attribute = false);

namespace xml_detail {
constexpr const char replacement[] = "\xEF\xBF\xBD";  // U+FFFD
// The length of the well-formed UTF-8 sequence of 2 to 4 bytes at s[i],
// or 0; `code` is its code point.
size_t utf8_sequence(const unsigned char *s, size_t i, size_t n, unsigned long &code);
}  // namespace xml_detail

template <typename Out>
void xml_escape_to(const char *text, size_t n, Out &&out, bool attribute) {
    using xml_detail::replacement;
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    size_t plain = 0;  // the start of the bytes that pass unchanged
    auto replace = [&](size_t i, const char *with, size_t with_size) {
        if (i > plain) out(text + plain, i - plain);
        out(with, with_size);
    };
    for (size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            switch (c) {
                case '<': replace(i, "&lt;", 4); break;
                case '>': replace(i, "&gt;", 4); break;
                case '&': replace(i, "&amp;", 5); break;
                case '"': replace(i, "&quot;", 6); break;
                case '\'': replace(i, "&apos;", 6); break;
                case '\t':
                case '\n':
                    if (!attribute) {
                        ++i;
                        continue;
                    }
                    if (c == '\t')
                        replace(i, "&#9;", 4);
                    else
                        replace(i, "&#10;", 5);
                    break;
                // A raw carriage return would be read back as a line feed.
                case '\r': replace(i, "&#13;", 5); break;
                default:
                    if (c >= 0x20 && c != 0x7f) {
                        ++i;
                        continue;
                    }
                    replace(i, replacement, 3);
            }
            plain = ++i;
            continue;
        }
        // A byte that starts no UTF-8 sequence is one U+FFFD, as is a
        // sequence whose code point is not an XML character.
        unsigned long code = 0;
        const size_t length = xml_detail::utf8_sequence(s, i, n, code);
        if (length == 0) {
            replace(i, replacement, 3);
            plain = ++i;
            continue;
        }
        if (code == 0xFFFE || code == 0xFFFF) {
            replace(i, replacement, 3);
            plain = i + length;
        }
        i += length;
    }
    if (n > plain) out(text + plain, n - plain);
}

}  // namespace test_t

#endif
