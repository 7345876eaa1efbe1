#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, run and test; only those missing.
set -euo pipefail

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
  xvfb
  xauth
  libcurl4-openssl-dev
  libcpp-httplib-dev
  libsqlite3-dev
  # The server's PostgreSQL engine, and the throwaway cluster its tests run on (pg_virtualenv).
  libpq-dev
  postgresql
  # The Debian packages and their test.
  dpkg-dev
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
  # postgresql-common).
  nginx
)

missing=()
for pkg in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]} == 0)); then
  echo "All build dependencies are installed."
  exit 0
fi

as_root=(bash "$(dirname "$0")/as-root.sh")
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends --no-upgrade "${missing[@]}"
