#!/bin/bash
# header_matrix.sh <source dir> <C compiler> <C++ compiler>
#
# Compiles the public headers as a user's code meets them, with one
# compiler pair, under -Werror and the warnings a careful user turns on:
# probe.c and examples/ in C11 and C17 (probe.c and vector_test.cpp in
# C++17 and C++20). The headers alone under older standards give one
# readable error; a file that includes the framework beside a header of
# the code under test declaring the framework's short names (usage, help,
# width, ...) compiles, and one that includes the short names and defines
# one of them with a type of its own does not.
set -euo pipefail

source_dir=$1
cc=$2
cxx=$3
here=$source_dir/tests/headers
include=$source_dir/include

. "$source_dir/tests/script_helpers.sh" test_t_headers

common=(-Werror -Wall -Wextra -Wpedantic -Wcast-qual -I"$include")
c_flags=("${common[@]}" -Wmissing-prototypes -Wstrict-prototypes)
cxx_flags=("${common[@]}" -Wold-style-cast -Wmissing-declarations)

# compile <label> <compiler> <flags...> <source>: must succeed, silently.
compile() {
    local label=$1
    shift
    local log=$work/log
    if ! "$@" -c -o "$work/out.o" >"$log" 2>&1 || [ -s "$log" ]; then
        note_failure "$label: $*"
        head -n 40 "$log" >&2
    fi
}

for std in c11 c17; do
    for source in "$here/probe.c" "$here/own_names.c" "$source_dir/examples/array_test.c"; do
        compile "$(basename "$source") -std=$std" "$cc" -std=$std "${c_flags[@]}" -x c "$source"
    done
done
for std in c++17 c++20; do
    for source in "$here/probe.c" "$here/own_names.c" "$source_dir/examples/vector_test.cpp"; do
        compile "$(basename "$source") -std=$std" "$cxx" -std=$std "${cxx_flags[@]}" -x c++ "$source"
    done
done

# The forms of one's own failures and the stops of fatal failures, through
# -I and -isystem: a helper that returns a value compiles silently.
forms=$source_dir/tests/fixtures/forms
for dir_flag in -I -isystem; do
    compile "own_forms.c $dir_flag" "$cc" -std=c11 "${c_flags[@]}" "$dir_flag$include" -I"$forms" \
        -x c "$forms/own_forms.c"
    compile "own_forms.cpp $dir_flag" "$cxx" -std=c++17 "${cxx_flags[@]}" "$dir_flag$include" \
        -I"$forms" -x c++ "$forms/own_forms.cpp"
done

# Without exceptions a stopping form returns from the function it is in.
compile "probe.c -fno-exceptions" "$cxx" -std=c++17 "${cxx_flags[@]}" -fno-exceptions -x c++ \
    "$here/probe.c"
for define in -DWITH_SHORT_NAMES -UWITH_SHORT_NAMES; do
    compile "short_names.cpp $define" "$cxx" -std=c++17 "${cxx_flags[@]}" "$define" \
        -x c++ "$here/short_names.cpp"
done

# refuse <label> <expected text> <compiler> <flags...> <source>: must fail,
# with exactly one error that contains the expected text.
refuse() {
    local label=$1 expected=$2
    shift 2
    local log=$work/log
    if "$@" -c -o "$work/out.o" >"$log" 2>&1; then
        note_failure "$label compiled"
        return
    fi
    local errors
    errors=$(grep -c "error:" "$log" || true)
    if [ "$errors" -ne 1 ] || ! grep -q "error:.*$expected" "$log"; then
        note_failure "$label: expected one error saying '$expected'"
        head -n 40 "$log" >&2
    fi
}

for std in c99 c89; do
    refuse "headers_only.c -std=$std" "need C11 or later" \
        "$cc" -std=$std -I"$include" -x c "$here/headers_only.c"
done
for std in c++11 c++14; do
    refuse "headers_only.c -std=$std" "need C++17 or later" \
        "$cxx" -std=$std -I"$include" -x c++ "$here/headers_only.c"
done

refuse "width_clash.c as C" "width" "$cc" -std=c11 -I"$include" -x c "$here/width_clash.c"
refuse "width_clash.c as C++" "width" "$cxx" -std=c++17 -I"$include" -x c++ "$here/width_clash.c"

end_checks
