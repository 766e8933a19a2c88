// The escaped forms of characters, strings and raw bytes in failure
// messages.
#include <cstdio>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>

#include "gtest/gtest-message.h"
#include "gtest/gtest-printers.h"

namespace testing {
namespace internal {
namespace {

// The escape of one character inside quotes (`quote` is the quote in use),
// or nothing when it prints as itself.
const char *escape_of(long code, char quote) {
    switch (code) {
        case '\0': return "\\0";
        case '\a': return "\\a";
        case '\b': return "\\b";
        case '\f': return "\\f";
        case '\n': return "\\n";
        case '\r': return "\\r";
        case '\t': return "\\t";
        case '\v': return "\\v";
        case '\\': return "\\\\";
        default: break;
    }
    if (code == quote) return quote == '"' ? "\\\"" : "\\'";
    return nullptr;
}

// Tries the named escape first, then plain ASCII from 0x20 to 0x7E, and writes the rest as hex.
// The order matters for a backslash or the quote in use, which are printable too and would
// otherwise go out unescaped.
void put_escaped(long code, char quote, bool wide, std::ostream *os) {
    if (const char *escape = escape_of(code, quote)) {
        *os << escape;
    } else if (code >= 0x20 && code < 0x7F) {
        *os << static_cast<char>(code);
    } else if (!wide && code < 0) {
        char text[8];
        // A negative narrow code is cut to its low byte, so -1 prints as \xFF and not as a long
        // run of F digits.
        snprintf(text, sizeof text, "\\x%X", static_cast<unsigned>(code & 0xFF));
        *os << text;
    } else {
        char text[16];
        snprintf(text, sizeof text, wide ? "\\x%lX" : "\\x%lX", static_cast<unsigned long>(code));
        *os << text;
    }
}

}  // namespace

// Writes the quoted character, then its number in decimal and hex: 'A' gives 'A' (65, 0x41), and a
// tab gives '\t' (9).
void PrintCharTo(long code, bool wide, std::ostream *os) {
    *os << (wide ? "L'" : "'");
    put_escaped(code, '\'', wide, os);
    *os << "' (" << code;
    char hex[32];
    // The closing bracket belongs to this text, so the short form below has to write its own. The
    // mask keeps a negative narrow code to two hex digits: -1 shows as (-1, 0xFF).
    snprintf(hex, sizeof hex, ", 0x%lX)", static_cast<unsigned long>(code) & (wide ? ~0UL : 0xFFUL));
    // A character that is its own number (0 to 9) shows it once.
    if (code >= 0 && code <= 9) {
        *os << ")";
        return;
    }
    *os << hex;
}

// The length alone ends the loop, so a zero byte inside the text prints as \0 and does not cut it
// short.
void PrintStringTo(const char *text, size_t size, std::ostream *os) {
    *os << '"';
    for (size_t i = 0; i < size; ++i) {
        // Where char is signed, a UTF-8 byte would be negative and miss the 0x80 test below, hence
        // the cast.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes of UTF-8 and other text above ASCII print as they are.
        if (c >= 0x80)
            *os << static_cast<char>(c);
        else
            put_escaped(c, '"', false, os);
    }
    *os << '"';
}

void PrintWideStringTo(const wchar_t *text, size_t size, std::ostream *os) {
    *os << "L\"";
    for (size_t i = 0; i < size; ++i) put_escaped(static_cast<long>(text[i]), '"', true, os);
    *os << '"';
}

void PrintBytesTo(const unsigned char *bytes, size_t size, std::ostream *os) {
    *os << size << "-byte object <";
    // A large object shows its first and last 64 bytes.
    const size_t shown = 132;
    // Writes bytes in pairs, a dash inside a pair and a space between pairs: 01 02 03 04 becomes
    // 01-02 03-04.
    auto segment = [&](size_t from, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (i != 0) *os << ((i % 2) == 0 ? ' ' : '-');
            char hex[4];
            snprintf(hex, sizeof hex, "%02X", bytes[from + i]);
            *os << hex;
        }
    };
    if (size < shown) {
        segment(0, size);
    } else {
        segment(0, 64);
        *os << " ... ";
        // The start of the tail is rounded up to an even offset so that its pairs line up with
        // those of the head. For 132 bytes it is 68, which leaves out bytes 64 to 67; for 133 it
        // is 70, so the tail has 63 bytes.
        const size_t from = (size - 64 + 1) / 2 * 2;
        segment(from, size - from);
    }
    *os << ">";
}

template <class T>
std::string streamed(const T &value) {
    // The stream's default format keeps six significant digits, so 1234567.0 reads 1.23457e+06.
    std::ostringstream out;
    out << value;
    return out.str();
}
std::string PrintedText(long long value) { return std::to_string(value); }
std::string PrintedText(unsigned long long value) { return std::to_string(value); }
std::string PrintedText(long double value) { return streamed(value); }
std::string PrintedText(double value) { return streamed(value); }
std::string PrintedText(float value) { return streamed(value); }
std::string PrintedText(const std::string &value) {
    std::ostringstream out;
    PrintStringTo(value.data(), value.size(), &out);
    return out.str();
}

}  // namespace internal

Message::Message() : stream_(new std::ostringstream) {}
// A copy gets a stream of its own holding the same text, since each destructor deletes its stream.
Message::Message(const Message &other) : stream_(new std::ostringstream) {
    *stream_ << other.GetString();
}
Message::Message(const char *text) : Message() { *stream_ << text; }
Message::Message(const std::string &text) : Message() { *stream_ << text; }
Message::~Message() { delete stream_; }
// The downcast holds because every constructor here creates an ostringstream.
std::string Message::GetString() const { return static_cast<std::ostringstream *>(stream_)->str(); }

}  // namespace testing
