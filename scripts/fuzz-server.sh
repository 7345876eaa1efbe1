#!/usr/bin/env bash
# Fuzzes the game server's request handler with libFuzzer (clang, ASan, UBSan).
#   scripts/fuzz-server.sh [SECONDS] [extra libFuzzer flags]   (default 3600 seconds)
# Findings land in build/fuzz/artifacts/; keep each as a case in tests/server/cases/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-3600}
shift || true
command -v clang++ >/dev/null || { echo "clang++ is needed: apt-get install clang" >&2; exit 1; }
"$root/scripts/install-deps.sh" >/dev/null
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link -fsanitize-ignorelist=$root/fuzz/sanitizer-ignore.txt" \
  -DSICBO_SANITIZE=ON -DSICBO_TESTS=OFF -DSICBO_BENCH=OFF -DSICBO_FUZZ=ON >/dev/null
cmake --build "$build" --target server_fuzz
mkdir -p "$build/corpus/server" "$build/artifacts"
cp -n "$root"/fuzz/corpus/server/* "$build/corpus/server/"
exec "$build/fuzz/server_fuzz" "$build/corpus/server" -dict="$root/fuzz/server.dict" \
  -max_len=8192 -max_total_time="$seconds" -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$@"
