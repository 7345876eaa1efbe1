#!/usr/bin/env bash
# Installs what is missing, builds everything with sanitizers and warnings as errors, runs every test.
# ctest runs inside a throwaway PostgreSQL cluster (pg_virtualenv) for the tests of the server's
# PostgreSQL engine, which then fail rather than skip if they find no server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DSICBO_SANITIZE=ON -DSICBO_WERROR=ON >/dev/null
cmake --build "$root/build/test"
cd "$root/build/test"
# pg_virtualenv reports the cluster's removal after ctest ends, so ctest's closing lines are
# printed once more to end the output.
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
status=0
SICBO_REQUIRE_POSTGRES=1 pg_virtualenv -t -o max_connections=400 \
  bash -c 'set -o pipefail; ctest --output-on-failure --no-label-summary -j "$(nproc)" | tee "$0"' "$summary" ||
  status=$?
echo
sed -n '/tests passed, /,$p' "$summary"
exit "$status"
