// The options of crash survival: --timeout=S, --timeout S and --isolate,
// taken in their exact words only.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "survive/survive.h"
#include "test_t_api.h"

namespace test_t {
namespace survive {

double timeout_seconds = 0;
const char *timeout_text = nullptr;
bool isolate = false;
bool in_child = false;

namespace {

// A positive, finite decimal number of seconds, the whole text.
bool read_seconds(const char *text, double &seconds) {
    if (text == nullptr || text[0] == '\0') return false;
    for (const char *c = text; *c != '\0'; ++c)
        if (!((*c >= '0' && *c <= '9') || *c == '.')) return false;
    errno = 0;
    char *end = nullptr;
    const double value = strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value <= 0 ||
        value > 1e9)
        return false;
    seconds = value;
    return true;
}

void reject(const char *value) {
    if (value == nullptr)
        fprintf(stderr, "test_t: --timeout needs a number of seconds\n");
    else
        fprintf(stderr, "test_t: invalid value '%s' for --timeout: a positive number of seconds is expected\n",
                value);
    test_t_help = true;
    test_t_some_thing_wrong = true;
}

}  // namespace

bool parse_option(int argc, char **argv, int &i) {
    const char *arg = argv[i];
    if (strcmp(arg, "--isolate") == 0) {
        isolate = true;
        return true;
    }
    const char *value = nullptr;
    if (strncmp(arg, "--timeout=", 10) == 0) {
        value = arg + 10;
    } else if (strcmp(arg, "--timeout") == 0) {
        if (i + 1 < argc) value = argv[++i];
    } else {
        return false;
    }
    if (!read_seconds(value, timeout_seconds)) {
        timeout_seconds = 0;
        reject(value);
    } else {
        timeout_text = value;
    }
    return true;
}

}  // namespace survive
}  // namespace test_t
