#!/usr/bin/env bash
# Builds the source and binary packages twice, one build after the other, in two folders of
# different names and depths, and compares them byte for byte.
#   ReproducibleTest.sh SOURCE_FOLDER
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
first=$work/a
second=$work/another/folder/for/the/second/build
bash "$root/scripts/package.sh" --into "$first" >/dev/null
bash "$root/scripts/package.sh" --into "$second" >/dev/null
mapfile -t files < <(cd "$first" && ls -- *.deb *.orig*.tar.xz *.debian.tar.xz *.dsc)
((${#files[@]} >= 7)) || fail "too few files were built: ${files[*]}"
differ=()
for file in "${files[@]}"; do
  cmp -s "$first/$file" "$second/$file" || differ+=("$file")
done
for file in "${differ[@]}"; do
  echo "== $file differs"
  if [[ $file == *.deb ]]; then
    diff <(dpkg-deb -c "$first/$file") <(dpkg-deb -c "$second/$file") || true
    diff <(dpkg-deb -I "$first/$file") <(dpkg-deb -I "$second/$file") || true
  fi
done
((${#differ[@]} == 0)) || fail "two builds differ in ${differ[*]}"
echo "two builds gave the same ${#files[@]} files: ${files[*]}"
