#!/usr/bin/env bash
# check-catalogs.sh ROOT: po/sicbo.pot is what xgettext makes of the code today, and every
# language of po/LINGUAS has a catalog that msgfmt --check passes, with every template entry
# translated and nothing fuzzy or left over from texts the code no longer has.
set -euo pipefail
root=$1
cd "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

bash scripts/make-pot.sh "$work/now.pot"
# The entries alone: where they are and the header's date do not make a template stale.
entries() { msgcat --no-location --sort-output "$1" | sed '1,/^$/d'; }
if ! diff <(entries po/sicbo.pot) <(entries "$work/now.pot") >"$work/diff"; then
  echo "po/sicbo.pot is not the template of today's code; make it again (bash scripts/make-pot.sh):"
  head -40 "$work/diff"
  failed=1
fi

while read -r code; do
  [[ -z "$code" || "$code" == \#* ]] && continue
  po="po/$code.po"
  if [[ ! -f "$po" ]]; then
    echo "$po: missing"
    failed=1
    continue
  fi
  msgfmt --check -o /dev/null "$po" || { echo "$po: msgfmt --check fails"; failed=1; }
  for kind in untranslated only-fuzzy only-obsolete; do
    left=$(msgattrib --"$kind" --no-wrap "$po" | grep -c '^msgid ' || true)
    # msgattrib keeps the header, one msgid "".
    if ((left > 1)); then
      echo "$po: $((left - 1)) entries ${kind#only-}:"
      msgattrib --"$kind" --no-wrap "$po" | grep '^msgid ' | sed 1d | head -5
      failed=1
    fi
  done
  if ! msgcmp "$po" po/sicbo.pot 2>"$work/cmp"; then
    echo "$po: not every template entry is in it:"
    head -10 "$work/cmp"
    failed=1
  fi
done < po/LINGUAS

if ((failed)); then exit 1; fi
echo "every catalog complete and clean"
