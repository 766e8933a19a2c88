#!/bin/bash
# own_forms_clang.sh <source dir> <python> <C compiler> <C++ compiler> <libtest_t>
#
# The own forms' fixture built by another compiler pair (clang) against the
# same library, with its reports checked as the default build's are.
set -euo pipefail
source_dir=$1
python=$2
cc=$3
cxx=$4
library=$5
. "$source_dir/tests/script_helpers.sh" test_t_own_forms
forms=$source_dir/tests/fixtures/forms
flags=(-Wall -Wextra -Werror -isystem "$source_dir/include" -I"$forms" -fmacro-prefix-map="$source_dir/=")
"$cc" -std=c11 "${flags[@]}" "$forms/own_forms.c" "$library" -lstdc++ -lpthread -lm -o "$work/own_forms_c"
"$cxx" -std=c++17 "${flags[@]}" "$forms/own_forms.cpp" "$library" -lpthread -o "$work/own_forms_cpp"
status=0
for lang in c cpp; do
    "$python" "$source_dir/tests/e2e/forms/check_own_forms.py" "$source_dir" "$lang" \
        "$work/own_forms_$lang" || status=1
done
exit $status
