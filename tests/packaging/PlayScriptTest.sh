#!/usr/bin/env bash
# scripts/play.sh without a display: a window run is refused at once with the way to play
# headless, before anything is installed or built; a headless one goes on. A stand-in
# install-deps.sh beside the script marks how far it went.
#   PlayScriptTest.sh SOURCE_FOLDER
set -euo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
mkdir "$work/scripts"
cp "$root/scripts/play.sh" "$work/scripts/"
printf '#!/bin/sh\nexit 42\n' >"$work/scripts/install-deps.sh"
chmod +x "$work/scripts/install-deps.sh"
# Arguments, the status play.sh must end with, and what its error output must hold.
cases=(
  "|1|there is no display"
  "--size 800x600|1|--headless --rounds"
  "--headless --rounds 1 --bet big=1000|42|"
  "--version|42|"
)
for case in "${cases[@]}"; do
  IFS='|' read -r arguments status says <<<"$case"
  read -ra args <<<"$arguments"
  got=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER bash "$work/scripts/play.sh" "${args[@]}" \
    2>"$work/err" >/dev/null || got=$?
  [[ $got == "$status" ]] || fail "play.sh $arguments: status $got, not $status: $(cat "$work/err")"
  [[ -z $says ]] || grep -qF -- "$says" "$work/err" || fail "play.sh $arguments does not say \"$says\": $(cat "$work/err")"
done
echo "play.sh refuses a window without a display and goes on without one"
