# Reads the preprocessed text of the public headers (C, with TEST_T_API
# expanded to the word TEST_T_PUBLIC_NAME) and prints, for each name that
# a file-scope declaration gives external linkage, "marked <name>" or
# "unmarked <name>". Type definitions, static functions and the members
# of records are left out. Only what the headers themselves declare is
# read: the input keeps the compiler's line markers, and the lines of other
# files (the system's headers) are skipped.
function flush(statement,    name, marked, rest, level, i, c) {
    gsub(/[ \t]+/, " ", statement)
    sub(/^ /, "", statement)
    if (statement == "" || statement ~ /^(typedef|static|_Static_assert)[ (]/)
        return
    # A function whose call stops the compile is never defined.
    if (statement ~ /__attribute__ *\(\(error *\(/)
        return
    marked = sub(/TEST_T_PUBLIC_NAME ?/, "", statement)
    # Attributes are not names.
    while (match(statement, /__attribute__ *\(\(/)) {
        rest = substr(statement, RSTART + RLENGTH)
        level = 2
        for (i = 1; i <= length(rest) && level > 0; i++) {
            c = substr(rest, i, 1)
            if (c == "(") level++
            else if (c == ")") level--
        }
        statement = substr(statement, 1, RSTART - 1) substr(rest, i)
    }
    if (match(statement, /[A-Za-z_][A-Za-z0-9_]* *\(/))
        name = substr(statement, RSTART, RLENGTH)
    else if (match(statement, /[A-Za-z_][A-Za-z0-9_]* *$/))
        name = substr(statement, RSTART, RLENGTH)
    else
        return
    gsub(/[ (]/, "", name)
    print (marked ? "marked " : "unmarked ") name
}
BEGIN { depth = 0; statement = "" }
/^# [0-9]+ "/ { ours = index($3, "/test_t/") > 0; next }
/^#/ { next }
ours {
    line = $0 " "
    for (i = 1; i <= length(line); i++) {
        c = substr(line, i, 1)
        if (c == "{") {
            # A function defined in a header is static inline; its body and
            # a record's members are not file-scope declarations.
            if (depth == 0 && statement ~ /\) *$/) { flush(statement); statement = "" }
            depth++
        } else if (c == "}") {
            depth--
        } else if (depth == 0) {
            if (c == ";") { flush(statement); statement = "" }
            else statement = statement c
        }
    }
}
