#!/usr/bin/env bash
# Builds the Debian packages sicbo and sicbo-server into build/packages/, with Debian's build
# flags: its optimisation and every hardening option. The server's carries the game's page.
# Extra arguments go to CMake, e.g. -DSICBO_HOMEPAGE=https://... for the metainfo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" >/dev/null
build="$root/build/package"
cd "$root"
# The server package ships the game's page and serves it.
bash "$root/scripts/build-web.sh" >/dev/null
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# CMake reads no CPPFLAGS, which carry FORTIFY, and Release would put -O3 after Debian's -O2.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" \
  -DCMAKE_STRIP="$root/packaging/strip.sh" -DSICBO_TESTS=OFF -DSICBO_BENCH=OFF \
  -DSICBO_WEB_PAGE="$root/build/web" "$@" >/dev/null
cmake --build "$build"
rm -f "$root"/build/packages/*.deb
cpack --config "$build/CPackConfig.cmake" -B "$root/build/packages" >/dev/null
ls "$root"/build/packages/*.deb
