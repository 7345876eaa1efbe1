#!/usr/bin/env bash
# The page's figures in headless Chromium: its weight as served, compressed; the time from
# navigation to the open table against the bare SDL2 page's first frame; frames a second
# while the dice roll against the bare page's; a second visit's open table; Lighthouse's scores
# (lighthouse 12.2.3 from npm, with Debian's Chromium). Both pages come from scripts/build-web.sh and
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
# Lighthouse, pinned, from npm into the page's cache; the game's build never needs it.
lighthouse=${SICBO_WEB_CACHE:-/var/cache/sicbo-web}/lighthouse-12.2.3
if [[ ! -f $lighthouse/node_modules/lighthouse/cli/index.js ]]; then
  # Debian's npm, where the node installed did not bring its own.
  command -v npm >/dev/null || bash "$root/scripts/as-root.sh" apt-get install -y -q npm
  rm -rf "$lighthouse.partial"
  npm install --prefix "$lighthouse.partial" --no-audit --no-fund --loglevel=error lighthouse@12.2.3 >/dev/null
  rm -rf "$lighthouse"
  mv "$lighthouse.partial" "$lighthouse"
fi
# python3-websocket is Debian's: the system's python3 has it.
exec /usr/bin/python3 "$root/tests/web/bench_page.py" "$root/build/release/server/sicbo-server" \
  "$root/build/web" "$root/build/web-bare" "$runs" "$lighthouse/node_modules/lighthouse/cli/index.js"
