#!/usr/bin/env bash
# Builds the Debian packages sicbo and sicbo-server, optimised, into build/packages/.
# Extra arguments go to CMake, e.g. -DSICBO_HOMEPAGE=https://... for the metainfo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" >/dev/null
build="$root/build/package"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DSICBO_TESTS=OFF -DSICBO_BENCH=OFF "$@" >/dev/null
cmake --build "$build"
rm -f "$root"/build/packages/*.deb
cpack --config "$build/CPackConfig.cmake" -B "$root/build/packages" >/dev/null
ls "$root"/build/packages/*.deb
