#!/usr/bin/env bash
# Configures one build folder again and again, as package.sh is run on an existing build, and
# checks the metainfo's homepage and screenshot after each run.
#   MetainfoTest.sh SOURCE_FOLDER
set -euo pipefail
root=$1
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Each run's -D arguments, then the homepage and screenshot the metainfo must name after it.
cases=(
  "-DSICBO_HOMEPAGE=https://a.example|https://a.example|https://a.example/table.png"
  "-DSICBO_HOMEPAGE=https://b.example|https://b.example|https://b.example/table.png"
  "-DSICBO_SCREENSHOT_URL=https://shots.example/t.png|https://b.example|https://shots.example/t.png"
  "-DSICBO_HOMEPAGE=https://c.example|https://c.example|https://shots.example/t.png"
  "-DSICBO_SCREENSHOT_URL=|https://c.example|https://c.example/table.png"
)
for case in "${cases[@]}"; do
  IFS='|' read -r argument homepage screenshot <<<"$case"
  cmake -S "$root" -B "$build" -G Ninja -DSICBO_TESTS=OFF -DSICBO_BENCH=OFF "$argument" >/dev/null
  metainfo=$(cat "$build"/packaging/*.metainfo.xml)
  [[ $metainfo == *"<url type=\"homepage\">$homepage</url>"* ]] || fail "after $argument: not the homepage $homepage"
  [[ $metainfo == *">$screenshot</image>"* ]] || fail "after $argument: not the screenshot $screenshot"
done
echo "the metainfo follows each configure's homepage and screenshot"
