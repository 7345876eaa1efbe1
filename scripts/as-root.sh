#!/usr/bin/env bash
# Runs a command as root: as it is for root, else through sudo where it is installed, else
# through su, which asks for root's password (Debian installed with a root password has no
# sudo). The arguments reach the command as given, without a shell's second reading.
#   as-root.sh COMMAND [ARGUMENT...]
set -euo pipefail
if (($# == 0)); then
  echo "usage: as-root.sh COMMAND [ARGUMENT...]" >&2
  exit 2
fi
if ((EUID == 0)); then exec "$@"; fi
if command -v sudo >/dev/null 2>&1; then exec sudo -- "$@"; fi
# su's shell takes the command as its own arguments; root's programs in /usr/sbin too.
# shellcheck disable=SC2016  # root's shell expands them
exec su -s /bin/bash root -c 'PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin; exec "$@"' as-root.sh "$@"
