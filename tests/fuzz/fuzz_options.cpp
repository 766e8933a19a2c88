// The option parser over any command line: the input split at NUL bytes
// into arguments after argv[0].
//
// parse_options only records what it reads; the usage text and its exit
// on an invalid -p or -w value come later, from run_all_tests_args. So
// every input is taken, invalid values included, and nothing here has to
// survive an exit.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "test_t.h"
#include "test_t_names.h"
#include "core/options.h"

namespace {

// A text setting points into one of the arguments (within its bytes), or
// is left at its default.
bool inside_arguments(const char *setting, const std::vector<std::string> &args) {
    for (const std::string &arg : args)
        if (setting >= arg.data() && setting <= arg.data() + arg.size()) return true;
    return false;
}

void require(bool condition, const char *what) {
    if (!condition) {
        fprintf(stderr, "fuzz_options: %s\n", what);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> args{"fuzz_options"};
    const char *text = reinterpret_cast<const char *>(data);
    for (size_t start = 0; start <= size && args.size() < 64;) {
        const void *nul = memchr(text + start, '\0', size - start);
        const size_t end = nul != nullptr ? static_cast<const char *>(nul) - text : size;
        args.emplace_back(text + start, end - start);
        start = end + 1;
    }
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    test_t::reset_settings();
    parse_options(static_cast<int>(args.size()), argv.data());

    require(!some_thing_wrong || help, "an invalid value without the usage text");
    require(!is_parallel_nb || parallel_nb >= 1, "a thread count below 1 kept");
    require(!is_width || width >= 0, "a negative width kept");
    require(savelog == nullptr || inside_arguments(savelog, args), "-s outside the arguments");
    require(timeunit == default_timeunit || inside_arguments(timeunit, args),
            "-t outside the arguments");
    require(test_t::filter_patterns == nullptr || inside_arguments(test_t::filter_patterns, args),
            "-f outside the arguments");
    require(test_t::junit_path == nullptr || inside_arguments(test_t::junit_path, args),
            "-j outside the arguments");
    test_t::reset_settings();  // no pointer into this input outlives it
    return 0;
}
