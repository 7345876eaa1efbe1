#!/usr/bin/env bash
# Builds the source package and the Debian packages sicbo, sicbo-server and sicbo-web from it
# into build/packages/, as a Debian maintainer does: dpkg-buildpackage -us -uc on debian/.
#   package.sh [--into DIR] [-DNAME=VALUE...]
# -D settings go to CMake, e.g. -DSICBO_HOMEPAGE=https://... for the metainfo.
# First the game's page (scripts/build-web.sh, which fetches Debian's source packages of its
# libraries the first time); then the source package: the checkout's files as the upstream
# tarball, the built page as its second tarball (page/), and debian/. dpkg-buildpackage then
# builds from the source package unpacked, with the network cut where a network namespace can
# be had (as root, or with user namespaces); SICBO_PACKAGE_OFFLINE=require fails where it cannot.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/packages
settings=()
while (($#)); do
  case "$1" in
    --into) out=$(realpath -m "$2"); shift 2 ;;
    -D?*) settings+=("$1"); shift ;;
    *) echo "usage: package.sh [--into DIR] [-DNAME=VALUE...]" >&2; exit 2 ;;
  esac
done
# debian/rules hands them to CMake.
export SICBO_CMAKE_FLAGS="${settings[*]}"
"$root/scripts/install-deps.sh" >/dev/null
bash "$root/scripts/build-web.sh" >/dev/null

changelog=$root/debian/changelog
version=$(dpkg-parsechangelog -l "$changelog" -SVersion)
upstream=${version%-*}
# Every file's time in the tarballs is the release's, so two builds give the same bytes.
epoch=$(dpkg-parsechangelog -l "$changelog" -STimestamp)
tarball() {
  tar --sort=name --mtime="@$epoch" --clamp-mtime --owner=0 --group=0 --numeric-owner --mode=go-w,a+rX \
    --pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime "$@" | xz -6 -T1
}

mkdir -p "$out"
rm -rf "$out"/sicbo[-_]* "$out/build.log"
# The checkout's files but those git ignores, changes not yet committed included.
(cd "$root" && git ls-files -z --cached --others --exclude-standard -- . ':!:debian' | xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
  tarball --null -T - --transform "s,^,sicbo-$upstream/," -cf -) >"$out/sicbo_$upstream.orig.tar.xz"
# The page as it is served, and the Debian sources built into it.
(cd "$root/build" && tarball --transform 's,^web\.built-using$,page/built-using,' --transform 's,^web,page/web,' \
  -cf - web web.built-using) >"$out/sicbo_$upstream.orig-page.tar.xz"

tree=$out/sicbo-$upstream
mkdir -p "$tree"
tar -xJf "$out/sicbo_$upstream.orig.tar.xz" -C "$out"
mkdir -p "$tree/page"
tar -xJf "$out/sicbo_$upstream.orig-page.tar.xz" -C "$tree/page" --strip-components=1
(cd "$root" && git ls-files -z --cached --others --exclude-standard -- debian | xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
  tar --null -T - -cf -) | tar -xf - -C "$tree"

build=(dpkg-buildpackage -us -uc -jauto)
offline=(unshare --net)
((EUID == 0)) || offline+=(--map-root-user)
if "${offline[@]}" true 2>/dev/null; then
  build=("${offline[@]}" "${build[@]}")
elif [[ ${SICBO_PACKAGE_OFFLINE:-} == require ]]; then
  echo "package.sh: no network namespace to build offline in" >&2
  exit 1
else
  echo "package.sh: no network namespace here; building with the network" >&2
fi
(cd "$tree" && "${build[@]}") >"$out/build.log" 2>&1 || { tail -40 "$out/build.log"; exit 1; }
rm -rf "$tree"
ls "$out"/*.deb
