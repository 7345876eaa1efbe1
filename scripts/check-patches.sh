#!/usr/bin/env bash
# Fails unless each unpacked Debian source folder has every patch of its series applied, as
# dpkg-source records them (.pc/applied-patches): Debian's patches carry its security fixes.
# Prints each folder's package, Debian version and patches applied.
#   check-patches.sh FOLDER...
set -euo pipefail

status=0
for folder in "$@"; do
  changelog=$folder/debian/changelog
  if [[ ! -f $changelog ]]; then
    echo "check-patches: $folder is no Debian source folder" >&2
    status=1
    continue
  fi
  name=$(dpkg-parsechangelog -l "$changelog" -S Source)
  version=$(dpkg-parsechangelog -l "$changelog" -S Version)
  series=$folder/debian/patches/series
  wanted=()
  if [[ -f $series ]]; then
    # A patch's name is the first word of its line; "#" starts a comment.
    mapfile -t wanted < <(sed -e 's/#.*//' "$series" | awk 'NF {print $1}')
  fi
  applied=()
  [[ ! -f $folder/.pc/applied-patches ]] || mapfile -t applied <"$folder/.pc/applied-patches"
  missing=()
  for patch in "${wanted[@]}"; do
    [[ " ${applied[*]} " == *" $patch "* ]] || missing+=("$patch")
  done
  if ((${#missing[@]})); then
    echo "check-patches: $name $version lacks ${#missing[@]} of Debian's ${#wanted[@]} patches: ${missing[*]}" >&2
    status=1
  else
    echo "$name $version, with Debian's patches (${#wanted[@]}) applied"
  fi
done
exit "$status"
