// Text that an XML 1.0 file can hold, for attribute values and content.
#ifndef TEST_T_XML_TEXT_H
#define TEST_T_XML_TEXT_H

#include <string>

namespace test_t {

// The markup characters < > & " ' become entities and a carriage return
// becomes &#13;; every byte or code point that XML 1.0 cannot hold even
// as a reference (control characters other than tab, line feed and
// carriage return, U+FFFE, U+FFFF, surrogates, bytes that are not UTF-8)
// becomes U+FFFD, as does DEL. The result is well-formed in an attribute
// value or in element content.
std::string xml_escape(const std::string &text);

}  // namespace test_t

#endif
