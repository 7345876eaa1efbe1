#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them; pass Google Benchmark flags through.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release"
for bench in "$root"/build/release/bench/*_bench; do
  "$bench" "$@"
done
"$root/build/release/bench/game_figures"
"$root/build/release/bench/headless_figures"
# Real rounds with wrk, in processes of their own (see the script for its flags).
"$root/scripts/bench-server.sh"
