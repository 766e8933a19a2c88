// xml_escape: what each kind of byte or code point becomes, one table;
// and in an attribute value.
#include <gtest/gtest.h>

#include <string>

#include "report/xml_text.h"

namespace {

struct Case {
    const char *what;
    std::string in;
    std::string out;
};

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(XmlEscape, EachKindOfText) {
    const Case cases[] = {
        {"plain", "name.3 ok", "name.3 ok"},
        {"markup", "<a href=\"x\">&'</a>", "&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt;"},
        {"tab, line feed, carriage return", "a\tb\nc\rd", "a\tb\nc&#13;d"},
        {"controls and DEL", std::string("\x01\x1f\x7f\0z", 5), R + R + R + R + "z"},
        {"UTF-8 of 2, 3, 4 bytes", "\xC2\xB0\xE2\x82\xAC\xF0\x9D\x84\x9E",
         "\xC2\xB0\xE2\x82\xAC\xF0\x9D\x84\x9E"},
        {"XML characters at the edges", "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF4\x8F\xBF\xBF",
         "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF4\x8F\xBF\xBF"},
        {"noncharacters XML allows", "\xEF\xB7\x90\xF0\x9F\xBF\xBE", "\xEF\xB7\x90\xF0\x9F\xBF\xBE"},
        {"U+FFFE, U+FFFF", "a\xEF\xBF\xBE" "b\xEF\xBF\xBF" "c", "a" + R + "b" + R + "c"},
        {"surrogate", "\xED\xA0\x80", R + R + R},
        {"overlong", "\xC0\xAF\xE0\x80\xAF", R + R + R + R + R},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"lone and cut bytes", "\xFF \xC3", R + " " + R},
        {"empty", "", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(c.out, test_t::xml_escape(c.in)) << c.what;
}

// In an attribute value a reader turns a raw tab or line feed into a
// space: they are written as references there, and only there.
TEST(XmlEscape, AttributeKeepsLineBreaksAndTabs) {
    const Case cases[] = {
        {"tab, line feed, carriage return", "a\tb\nc\rd", "a&#9;b&#10;c&#13;d"},
        {"markup and controls as in content", "<\"&\x01", "&lt;&quot;&amp;" + R},
        {"plain", "why: no network", "why: no network"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.out, test_t::xml_escape_attribute(c.in)) << c.what;
}

}  // namespace
