#!/usr/bin/env bash
# Times the table's window against a bare SDL window under Xvfb with SDL's software
# renderer at 1280x720: median frame times, the CPU share of an idle table over 10 s and
# how long a roll of the dice takes in the game's frame loop.
# Pass --frames N, --idle-seconds S or --rolls N to change the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" --target frame_timing
exec xvfb-run -a -s "-screen 0 1280x720x24" env SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 \
  SDL_AUDIODRIVER=dummy "$root/build/release/bench/frame_timing" "$@"
