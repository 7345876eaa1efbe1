#!/usr/bin/env bash
# Installs what is missing, builds everything with sanitizers and warnings as errors, runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DSICBO_SANITIZE=ON -DSICBO_WERROR=ON >/dev/null
cmake --build "$root/build/test"
cd "$root/build/test"
exec ctest --output-on-failure --no-label-summary -j "$(nproc)"
