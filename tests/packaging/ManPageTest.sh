#!/usr/bin/env bash
# The man pages as built: every flag of the program's --help told, each flag of its options an
# entry of its own and a paragraph's indented lines kept in the paragraph, flags or not; an
# EXAMPLES section; nothing mandoc finds fault with.
#   ManPageTest.sh PROGRAM PAGE.gz
set -euo pipefail
program=$1 page=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
help=$("$program" --help)
text=$(MANWIDTH=200 man -l "$page" 2>/dev/null) || fail "man -l $page"
for flag in $(grep -o -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u); do
  [[ $text == *"$flag"* ]] || fail "$page does not tell of $flag"
done
options=$(awk '/^Options:$/ {o = 1; next} o && /^[^ ]/ {o = 0} o' <<<"$help")
for flag in $(grep -Eo -- '^  --[a-z][a-z0-9-]*' <<<"$options" | sort -u); do
  grep -Eq -- "^ {7}$flag( |\$)" <<<"$text" || fail "$page has no entry of its own for $flag"
done
# Each paragraph of --help that goes on over indented lines is one paragraph of the page: on
# a page wide enough, one line.
wide=$(MANWIDTH=1000 man -l "$page" 2>/dev/null)
while IFS= read -r paragraph; do
  grep -qxF -- "       $paragraph" <<<"$wide" || fail "$page breaks the paragraph \"$paragraph\""
done < <(awk 'function end() {if (n) print p; p = ""; n = 0}
  NR > 1 && /^[^ ]/ && !/:$/ {end(); p = $0; next}
  /^  / && p != "" {sub(/^ +/, " "); p = p $0; n++; next}
  {end()} END {end()}' <<<"$help" | tr -s ' ')
grep -q '^EXAMPLES$' <<<"$text" || fail "$page has no EXAMPLES"
zcat "$page" | mandoc -T lint -W warning || fail "mandoc finds fault with $page"
echo "$page tells every flag of $program --help, in one entry each"
