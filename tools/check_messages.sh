#!/bin/sh
# Fails when a message text is written as a literal outside the message list
# (src/support/messages.h): a literal that begins with a text of the list, or
# a literal with a letter and a space in it handed to Error(...), fail(...),
# failure(...), or assigned by "error = " or "message = ". Comments do not
# count. Prints file:line and the literal for each.
#   check_messages.sh SRC_DIR
set -eu
src=${1:?usage: check_messages.sh SRC_DIR}
list=$src/support/messages.h
[ -f "$list" ] || { echo "check_messages.sh: no $list" >&2; exit 2; }

find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) ! -name 'messages.h' ! -name 'messages.cpp' | sort |
awk -v list="$list" -v src="$src/" -v squote="'" '
# The texts of the list: every X(IDENTIFIER, "TEXT") row of the header.
BEGIN {
    count = 0
    while ((getline row < list) > 0) {
        if (match(row, /X\([a-z_0-9]+, "([^"\\]|\\.)*"\)/)) {
            text = substr(row, RSTART, RLENGTH)
            sub(/^X\([a-z_0-9]+, "/, "", text)
            sub(/"\)$/, "", text)
            if (length(text) >= 8 && text ~ /[A-Za-z]/)
                texts[++count] = text
        }
    }
    close(list)
    if (count == 0) { print "check_messages.sh: no rows in " list > "/dev/stderr"; exit 2 }
    failed = 0
}
{ files[NR] = $0 }
END {
    for (f = 1; f in files; f++)
        scan(files[f])
    if (failed) {
        print "message texts belong in src/support/messages.h (msg::...)" > "/dev/stderr"
        exit 1
    }
}

function report(file, number, literal) {
    name = file
    sub("^" src, "src/", name)
    printf "%s:%d: message text outside the list: \"%s\"\n", name, number, literal > "/dev/stderr"
    failed = 1
}

function listed(literal,    i) {
    for (i = 1; i <= count; i++)
        if (substr(literal, 1, length(texts[i])) == texts[i])
            return 1
    return 0
}

# Splits each line into code and string literals, skipping comments, and
# judges every literal.
function scan(file,    line, number, in_block, depth, pending, i, c, n, code, literal, quote) {
    number = 0; in_block = 0; depth = 0; pending = 0
    while ((getline line < file) > 0) {
        number++
        code = ""; n = length(line); i = 1
        while (i <= n) {
            c = substr(line, i, 1)
            if (in_block) {
                if (substr(line, i, 2) == "*/") { in_block = 0; i += 2 } else i++
                continue
            }
            if (substr(line, i, 2) == "//") break
            if (substr(line, i, 2) == "/*") { in_block = 1; i += 2; continue }
            if (c == "\"" || c == squote) {
                quote = c; literal = ""; i++
                while (i <= n && substr(line, i, 1) != quote) {
                    if (substr(line, i, 1) == "\\") { literal = literal substr(line, i, 2); i += 2 }
                    else { literal = literal substr(line, i, 1); i++ }
                }
                i++
                if (quote == squote) { code = code "0"; continue }
                # In a message position: inside Error(...), fail(...),
                # failure(...), or after "error = " / "message = ".
                if (listed(literal) || ((depth > 0 || pending) && literal ~ /[A-Za-z]/ && literal ~ / /))
                    report(file, number, literal)
                code = code "S"
                continue
            }
            code = code c
            if (depth > 0) {
                if (c == "(") depth++
                else if (c == ")") depth--
            } else if (c == "(" && code ~ /(^|[^A-Za-z0-9_])(Error|fail|failure)[ ]*\($/) {
                depth = 1
            } else if (c == " " && code ~ /(^|[^A-Za-z0-9_])(error|message) = $/) {
                pending = 1
            } else if (c == ";") {
                pending = 0
            }
            i++
        }
    }
    close(file)
}
'
