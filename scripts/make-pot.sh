#!/usr/bin/env bash
# Writes the catalogs' template (po/sicbo.pot, or OUT) from the texts the code marks with
# lang::Tr, TrIn, TrN, Mark and MarkIn, and rules' captions (SICBO_CAPTION). Then
# `msgmerge --update po/CODE.po po/sicbo.pot` brings a catalog up to it.
#   make-pot.sh [OUT]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/po/sicbo.pot}
cd "$root"
mapfile -t sources < <(find app table services board ui rules platform \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
version=$(sed -n 's/^project(sicbo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
xgettext --language=C++ --from-code=UTF-8 --add-comments=TRANSLATORS: --add-location=file --sort-by-file \
  --package-name=sicbo --package-version="$version" --msgid-bugs-address=sicbo --force-po \
  -kTr -kTrIn:1c,2 -kTrN:1,2 -kMark -kMarkIn:1c,2 -kSICBO_CAPTION:1c,2 -o "$out" "${sources[@]}"
# The marked texts are UTF-8 (the languages' own names among them).
sed -i 's/charset=CHARSET/charset=UTF-8/' "$out"
