#!/bin/bash
# names_link.sh <source dir> <static library> <C compiler> <C++ compiler> <nm>
#
# The library defines no short name of the framework (nothing but the
# prefixed names and the value library's families); a program that
# defines every short name for its own use links with the static and
# with the shared library and runs, as C and as C++; a program that uses
# the short names as the framework's (test_t_names.h) sees the
# framework's variables, also through copy relocations of the shared
# library's data.
set -euo pipefail

source_dir=$1
archive=$2
cc=$3
cxx=$4
nm=$5
here=$source_dir/tests/headers

. "$source_dir/tests/script_helpers.sh" test_t_names

# Every global the archive defines: prefixed, C++, the value library's, or
# one of the system's that the framework interposes (interposed_names).
unprefixed=$("$nm" -g --defined-only "$archive" | awk -v interposed="^($interposed_names)\$" '
    /:$/ { value = ($1 ~ /^(tools_t|permutation_t|set_theoric_t)\./); next }
    NF == 3 && $3 !~ /^(test_t_|TEST_T_|_Z|DW\.ref\.)/ && $3 !~ interposed { print (value ? "value " : "framework ") $3 }')
framework_names=$(sed -n 's/^framework //p' <<<"$unprefixed")
[ -z "$framework_names" ] || note_failure "the library defines short names: $framework_names"

# The shared library as the project builds it: the same objects, the same
# version script.
shared=$work/lib
mkdir "$shared"
"$cxx" -shared -o "$shared/libtest_t.so" -Wl,--whole-archive "$archive" -Wl,--no-whole-archive \
    "-Wl,--version-script=$source_dir/cmake/test_t.map" -pthread
exported=$("$nm" -D --defined-only "$shared/libtest_t.so" | awk 'NF == 3 { print $3 }' |
    grep -vE "^(test_t_|TEST_T_|_init\$|_fini\$)" | grep -vxE "$interposed_names" || true)
value_names=$(sed -n 's/^value //p' <<<"$unprefixed" | sort -u)
extra=$(comm -23 <(sort -u <<<"$exported") <(echo "$value_names"))
[ -z "$extra" ] || note_failure "the shared library exports short names: $extra"

flags=(-I"$source_dir/include" -Wall -Wextra -Werror -pthread)
# build <label> <compiler> <language> <source> <program> <link mode>
build() {
    local label=$1 compiler=$2 language=$3 source=$4 program=$5 mode=$6
    local link=()
    if [ "$mode" = static ]; then
        link=("$archive" -lstdc++ -lm)
    else
        link=(-L"$shared" -ltest_t "-Wl,-rpath,$shared")
    fi
    if ! "$compiler" -std="$std" -x "$language" "${flags[@]}" "$source" -x none "${link[@]}" \
            -o "$program" >"$work/log" 2>&1; then
        note_failure "$label does not build"
        head -n 30 "$work/log" >&2
        return 1
    fi
}
# check <label> <program> <arguments...>: runs, exits 0.
check() {
    local label=$1
    shift
    local status=0
    "$@" >"$work/out" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        note_failure "$label: exit status $status"
        tail -n 30 "$work/out" >&2
    elif grep -q $'\033' "$work/out"; then
        note_failure "$label: the framework did not read the program's unicolour"
    fi
}

for compiler_pair in "$cc c c11" "$cxx c++ c++17"; do
    read -r compiler language std <<<"$compiler_pair"
    for mode in static shared; do
        label="$(basename "$compiler") $language $mode"
        program=$work/own_$mode
        if build "own_everything, $label" "$compiler" "$language" "$here/own_everything.c" \
                "$program" "$mode"; then
            check "own_everything, $label" "$program" -u -w 12 -e
            check "own_everything -p 2, $label" "$program" -u -w 12 -e -p 2
        fi
        program=$work/uses_$mode
        if build "uses_names, $label" "$compiler" "$language" "$here/uses_names.c" \
                "$program" "$mode"; then
            check "uses_names, $label" "$program" -w=12
        fi
    done
done

end_checks
