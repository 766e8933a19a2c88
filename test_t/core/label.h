// A test's label: "TEST(" name "): test N° " number "|".
#ifndef TEST_T_CORE_LABEL_H
#define TEST_T_CORE_LABEL_H

#include <cstring>

namespace test_t {

constexpr char label_separator[] = "): test N\xC2\xB0 ";
constexpr size_t label_separator_size = sizeof label_separator - 1;

// The last separator in `text` (a name may itself hold one), or null.
inline const char *last_label_separator(const char *text) {
    const char *last = nullptr;
    for (const char *at = strstr(text, label_separator); at != nullptr;
         at = strstr(at + 1, label_separator))
        last = at;
    return last;
}

}  // namespace test_t

#endif
