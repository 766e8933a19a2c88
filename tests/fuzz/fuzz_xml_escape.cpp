// The JUnit writer's escaping over any bytes. Its output must be text
// that XML 1.0 can hold anywhere in an attribute value or in content:
// UTF-8 whose every code point is an XML character, no raw < > " ' or
// carriage return, every & the start of an entity the escaper writes.
// Text the escaper may keep is kept: reading the output back gives the
// input when the input was already such text, and escaping what is read
// back gives the same output again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "report/xml_text.h"

namespace {

const char *const entities[][2] = {{"&lt;", "<"},   {"&gt;", ">"},   {"&amp;", "&"},
                                   {"&quot;", "\""}, {"&apos;", "'"}, {"&#13;", "\r"}};

[[noreturn]] void fail(const char *what, const std::string &input, const std::string &output) {
    fprintf(stderr, "fuzz_xml_escape: %s\n  input  (%zu bytes)\n  output %s\n", what, input.size(),
            output.c_str());
    abort();
}

// The Char production of XML 1.0; DEL too, which the escaper replaces.
bool xml_char(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF && c != 0x7F) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Decodes one strict UTF-8 sequence at s[i]; false when there is none.
bool decode(const std::string &s, size_t &i, uint32_t &c) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    const size_t length = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                          : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (length == 0 || length > s.size() - i) return false;
    c = length == 1 ? b : b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return false;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (length > 1 && c < least[length]) return false;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    i += length;
    return true;
}

// Checks the output and returns the text it stands for.
std::string read_back(const std::string &input, const std::string &out) {
    std::string text;
    for (size_t i = 0; i < out.size();) {
        const char c = out[i];
        if (c == '<' || c == '>' || c == '"' || c == '\'' || c == '\r')
            fail("a raw markup character or carriage return", input, out);
        if (c == '&') {
            bool known = false;
            for (const auto &entity : entities) {
                const size_t n = strlen(entity[0]);
                if (out.compare(i, n, entity[0]) == 0) {
                    text += entity[1];
                    i += n;
                    known = true;
                    break;
                }
            }
            if (!known) fail("an & that starts no entity", input, out);
            continue;
        }
        const size_t start = i;
        uint32_t code = 0;
        if (!decode(out, i, code)) fail("not UTF-8", input, out);
        if (!xml_char(code)) fail("a code point that XML cannot hold", input, out);
        text.append(out, start, i - start);
    }
    return text;
}

bool is_xml_text(const std::string &s) {
    for (size_t i = 0; i < s.size();) {
        uint32_t code = 0;
        if (!decode(s, i, code) || !xml_char(code)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::string out = test_t::xml_escape(input);
    const std::string text = read_back(input, out);
    if (is_xml_text(input) && text != input) fail("XML text not kept as it was", input, out);
    if (test_t::xml_escape(text) != out) fail("escaping what it stands for differs", input, out);
    return 0;
}
