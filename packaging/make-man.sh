#!/bin/sh
# Writes a gzipped man page from a program's --help text and a page around it, so the
# page and the program cannot tell different stories.
#   make-man.sh PROGRAM TEMPLATE VERSION DATE OUTPUT.gz
# TEMPLATE is roff with @VERSION@, @DATE@ and a line @HELP@ that takes the converted text.
set -eu
program=$1 template=$2 version=$3 date=$4 output=$5
help=$("$program" --help)
body=$(printf '%s\n' "$help" | awk '
function roff(text) {
    gsub(/\\/, "\\e", text)
    gsub(/-/, "\\-", text)
    if (text ~ /^[.\047]/) text = "\\&" text
    return text
}
# "--size WxH" as a bold flag and an italic value.
function flag(text,    n, words, out, i) {
    n = split(text, words, " ")
    out = ""
    for (i = 1; i <= n; i++) {
        if (words[i] ~ /^-/) out = out (i > 1 ? " " : "") "\\fB" roff(words[i]) "\\fR"
        else out = out " \\fI" roff(words[i]) "\\fR"
    }
    return out
}
NR == 1 && sub(/^Usage: /, "") {
    name = $1
    sub(/^[^ ]+ */, "")
    print ".SH SYNOPSIS"
    print ".B " roff(name)
    if ($0 != "") print roff($0)
    print ".SH DESCRIPTION"
    text = 0
    next
}
/^$/ { blank = 1; paragraph = 0; next }
/^[A-Z][A-Za-z ]*:$/ {
    sub(/:$/, "")
    print ".SH " toupper(roff($0))
    section = 1; blank = 0; text = 0; paragraph = 0
    next
}
# A flag and its value words, its text after two spaces or more on the lines below;
# the forms of one flag on lines of their own, waiting for that text, head one entry together.
# Indented lines under a paragraph go on with it, flags or not.
section && !paragraph && match($0, /^  -[^ ]+( [^ ]+)*  +/) {
    head = substr($0, 3, RLENGTH - 2)
    sub(/ +$/, "", head)
    print (waiting ? ".TQ" : ".TP")
    print flag(head)
    print roff(substr($0, RLENGTH + 1))
    blank = 0; text = 1; waiting = 0
    next
}
section && !paragraph && /^  -[^ ]+( [^ ]+)*$/ {
    print (waiting ? ".TQ" : ".TP")
    print flag(substr($0, 3))
    blank = 0; text = 1; waiting = 1
    next
}
/^ / { sub(/^ +/, ""); print roff($0); blank = 0; text = 1; waiting = 0; next }
{
    # Below a heading every unindented line opens a paragraph; above, blank lines do.
    if ((section || blank) && text) print ".PP"
    print roff($0)
    blank = 0; text = 1; paragraph = 1
}
')
# Through the environment: awk -v would take the backslashes of roff for escapes.
VERSION=$version DATE=$date BODY=$body awk '
$0 == "@HELP@" { print ENVIRON["BODY"]; next }
{ gsub(/@VERSION@/, ENVIRON["VERSION"]); gsub(/@DATE@/, ENVIRON["DATE"]); print }
' "$template" | gzip -9n > "$output"
