#!/usr/bin/env bash
# Times the table's window under Xvfb at 1280x720, each figure beside a bare SDL window in the
# same run: frame_timing (frames of the table still, rolling and drawn in full, the idle
# table's CPU, a roll's length in the game's loop) and window_figures (start-up to the first
# frame and the open table, CPU a round, peak memory, each process from its exec). The game
# picks its renderer as it does for a player (--renderer NAME to window_figures overrides).
# Pass --frames N, --idle-seconds S or --rolls N to frame_timing; WINDOW_FIGURES_ARGS to the other.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" --target frame_timing window_figures
run() { xvfb-run -a -s "-screen 0 1280x720x24" env SDL_AUDIODRIVER=dummy "$@"; }
run "$root/build/release/bench/frame_timing" "$@"
echo
# shellcheck disable=SC2086
run "$root/build/release/bench/window_figures" ${WINDOW_FIGURES_ARGS:-}
