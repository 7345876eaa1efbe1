#!/usr/bin/env bash
# Builds the game's page and the game server, and serves the page from the server on this
# machine; prints the address to open in a browser. Ctrl+C stops the server.
#   play-web.sh [SERVER FLAG...]     SICBO_WEB_PORT: the port (8137)
# The port stays the same from run to run: the browser keeps a player's files by the page's
# address, so the same address is the same player on the next visit.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=${SICBO_WEB_PORT:-8137}
data=${XDG_DATA_HOME:-$HOME/.local/share}/sicbo

bash "$root/scripts/build-web.sh"
if [[ ! -f "$root/build/release/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$root/build/release" --target sicbo-server

mkdir -p "$data"
echo "play-web: open http://127.0.0.1:$port/ in a browser (Ctrl+C stops the server)"
# A database of the page's own: the desktop game's embedded server holds the default one.
exec "$root/build/release/server/sicbo-server" --port "$port" --db "$data/web-server.db" --create-db \
  --web-root "$root/build/web" "$@"
