#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, run and test; only those missing.
#   install-deps.sh [--check] [--sources]
# --check: installs nothing, and fails when something is missing.
# --sources: Debian's source packages can be fetched too (a deb-src entry beside each deb
# entry of Debian's own), for the libraries the web page builds from source.
set -euo pipefail

check=0
sources=0
for argument in "$@"; do
  case "$argument" in
    --check) check=1 ;;
    --sources) sources=1 ;;
    *) echo "usage: install-deps.sh [--check] [--sources]" >&2; exit 2 ;;
  esac
done

packages=(
  cmake
  ninja-build
  g++
  pkg-config
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libssl-dev
  rapidjson-dev
  libsdl2-dev
  libsdl2-ttf-dev
  libsdl2-mixer-dev
  libsdl2-image-dev
  fonts-dejavu-core
  # The languages: the catalogs' tools (xgettext, msgfmt), numbers in the player's locale,
  # and the fonts of the scripts DejaVu lacks: Chinese, Japanese and Korean (5 MB), Thai.
  gettext
  libicu-dev
  fonts-wqy-microhei
  fonts-tlwg-loma-ttf
  # The page carries those fonts cut to the catalogs' characters, and shapes Thai with HarfBuzz
  # built from the source of the version here.
  python3-fonttools
  libharfbuzz-dev
  xvfb
  xauth
  # xprop: the window's class and icon, as a desktop reads them (tests/app).
  x11-utils
  libcurl4-openssl-dev
  libcpp-httplib-dev
  libsqlite3-dev
  # The server's PostgreSQL engine, and the throwaway cluster its tests run on (pg_virtualenv).
  libpq-dev
  postgresql
  # The Debian packages (debian/, built with debhelper) and their test.
  dpkg-dev
  debhelper
  file
  librsvg2-bin
  desktop-file-utils
  appstream
  man-db
  # What a Debian maintainer checks the packages and man pages with.
  lintian
  mandoc
  libboost-dev
  # The server's load benchmark, scripts/bench-server.sh (nginx below is its limit; perf
  # counts the server's system calls).
  wrk
  curl
  bc
  linux-perf
  iproute2
  procps
  # Instances behind nginx on one PostgreSQL: tests/deploy and scripts/bench-cluster.sh
  # (pgbench comes with the server package postgresql pulls in, pg_virtualenv with
  # postgresql-common), and the self-signed certificate nginx serves there.
  nginx
  # tests/deploy/exposed-attacks.sh: one client's slow connections.
  python3
  openssl
  # The game as a web page (scripts/build-web.sh) and its test in a real browser; the page's
  # libraries are built from Debian's source packages, which dpkg-source unpacks.
  emscripten
  chromium
  python3-websocket
)

missing=()
for pkg in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

source_list=/etc/apt/sources.list.d/sicbo-deb-src.sources
need_sources=0
if ((sources)) && ! apt-cache showsrc --only-source libsdl2 2>/dev/null | grep -q '^Version:'; then
  need_sources=1
fi

if ((${#missing[@]} == 0 && need_sources == 0)); then
  echo "All build dependencies are installed."
  exit 0
fi
if ((check)); then
  ((${#missing[@]} == 0)) || echo "Missing: ${missing[*]}"
  ((need_sources == 0)) || echo "Missing: Debian's source package lists"
  exit 1
fi

as_root=(bash "$(dirname "$0")/as-root.sh")
export DEBIAN_FRONTEND=noninteractive
if ((need_sources)) && [[ ! -e "$source_list" ]]; then
  # The same archives as the machine's own Debian entries, for sources.
  entries=$(cat /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
  if [[ -z "$entries" ]]; then
    entries=$(grep -h '^deb ' /etc/apt/sources.list 2>/dev/null | sed 's/^deb /deb-src /' || true)
    target=/etc/apt/sources.list.d/sicbo-deb-src.list
  else
    entries=$(sed 's/^Types: deb$/Types: deb-src/' <<<"$entries")
    target=$source_list
  fi
  echo "Adding Debian's source entries: $target"
  "${as_root[@]}" tee "$target" >/dev/null <<<"$entries"
fi
# Another program installing at the same time holds dpkg's lock: apt waits for it.
apt=(apt-get -o DPkg::Lock::Timeout=600)
"${as_root[@]}" "${apt[@]}" update -q
if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" "${apt[@]}" install -y -q --no-install-recommends --no-upgrade "${missing[@]}"
fi
