#!/usr/bin/env bash
# The page's figures in headless Chromium: its weight as served, compressed; the time from
# navigation to the open table against the bare SDL2 page's first frame; frames a second
# while the dice roll against the bare page's. Both pages come from scripts/build-web.sh and
# are served by sicbo-server --web-root on 127.0.0.1, measured in the same run, each run in a
# fresh browser profile; the medians of the runs go in the README's figures.
#   bash scripts/bench-web.sh [--runs N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=5
while (($#)); do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    *) echo "bench-web.sh: unknown flag $1" >&2; exit 2 ;;
  esac
done

bash "$root/scripts/build-web.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" --target sicbo-server
# python3-websocket is Debian's: the system's python3 has it.
exec /usr/bin/python3 "$root/tests/web/bench_page.py" "$root/build/release/server/sicbo-server" \
  "$root/build/web" "$root/build/web-bare" "$runs"
