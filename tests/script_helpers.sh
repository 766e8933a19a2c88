# Shared by the shell tests: a scratch folder kept only when the test fails,
# fail (stop at the first failure), note_failure and end_checks (go on and
# count, for a test made of many checks), and run (quiet unless the command
# fails). Source it with the name of the scratch folder:
# . script_helpers.sh <name>
work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
cleanup() {
    if [ "$1" -eq 0 ]; then rm -rf "$work"; else echo "files kept in $work" >&2; fi
}
trap 'cleanup $?' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
# Runs a command quietly, showing its output when it fails.
run() {
    local log="$work/last.log"
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        fail "$*"
    fi
}

# A failed check that lets the others run; end_checks then ends with
# status 1 when any failed.
failures=0
note_failure() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
end_checks() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures failed" >&2
        exit 1
    fi
    echo "all passed"
}

# The C library's names that the framework defines in front of the
# system's (an extended regular expression): pthread_create, so that the
# threads a test starts count their checks for it, and the functions that
# change a signal's disposition, so that the run looks at its own after a
# test only when one was changed.
interposed_names='pthread_create|sigaction|signal|sysv_signal|__sysv_signal|bsd_signal|sigset'
