#!/usr/bin/env bash
# scripts/check-patches.sh on source folders laid out as dpkg-source leaves them: all of the
# series applied passes and names the version; one patch skipped, or none applied, fails and
# names what is missing.
#   patches_check_test.sh SOURCE_FOLDER
set -euo pipefail
check=$1/scripts/check-patches.sh
work=$(mktemp -d -t sicbo-patches.XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

source_folder() {  # NAME APPLIED...: a source of libdemo 1.2-3 whose series has two patches
  local folder=$work/$1
  shift
  mkdir -p "$folder/debian/patches" "$folder/.pc"
  cat >"$folder/debian/changelog" <<'CHANGELOG'
libdemo (1.2-3) bookworm-security; urgency=high

  * A fix.

 -- Someone <someone@example.org>  Mon, 04 Jan 2027 12:00:00 +0000
CHANGELOG
  printf '# the fixes\nCVE-2025-0001.patch\n\nbuild-fix.patch -p1  # upstream\n' >"$folder/debian/patches/series"
  if (($#)); then printf '%s\n' "$@" >"$folder/.pc/applied-patches"; fi
  echo "$folder"
}

whole=$(source_folder whole CVE-2025-0001.patch build-fix.patch)
out=$(bash "$check" "$whole") || fail "every patch applied, and the check fails: $out"
[[ $out == "libdemo 1.2-3, with Debian's patches (2) applied" ]] || fail "the check says: $out"

skipped=$(source_folder skipped build-fix.patch)
bare=$(source_folder bare)
for folder in "$skipped" "$bare"; do
  if out=$(bash "$check" "$whole" "$folder" 2>&1); then fail "a patch not applied, and the check passes: $out"; fi
  [[ $out == *"libdemo 1.2-3 lacks"*"CVE-2025-0001.patch"* ]] || fail "the check does not name the missing patch: $out"
done
echo "PASS"
