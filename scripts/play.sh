#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Without a display SDL falls back to drawing offscreen, and the window would run unseen.
windowless=no
for argument in "$@"; do
  case $argument in --headless | --help | -h | --version | --verify) windowless=yes ;; esac
done
if [[ $windowless == no && -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${SDL_VIDEODRIVER:-} ]]; then
  cat >&2 <<'TEXT'
play.sh: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set) to open the window on.
Play without a window instead, e.g. five rounds of 1,000 on big:
  bash scripts/play.sh --headless --rounds 5 --bet big=1000
or start a display first (xvfb-run bash scripts/play.sh --screenshot table.png).
TEXT
  exit 1
fi
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" --target sicbo
exec "$root/build/release/app/sicbo" "$@"
