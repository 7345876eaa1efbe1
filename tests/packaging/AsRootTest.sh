#!/usr/bin/env bash
# scripts/as-root.sh from an account without root, through sudo and through su (stand-ins
# that run the command as that account and name the way it came): each argument arrives
# as given, spaces, quotes and dollars included.
#   AsRootTest.sh SOURCE_FOLDER        (as root, to become another account; exits 77 otherwise)
set -euo pipefail
root=$1
if ((EUID != 0)); then
  echo "becoming another account needs root: skipped"
  exit 77
fi
work=$(mktemp -d)
chmod 0755 "$work"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
mkdir "$work/with-sudo" "$work/with-su"
cat >"$work/with-sudo/sudo" <<'STAND_IN'
#!/bin/bash
[[ $1 == -- ]] && shift
echo sudo; exec "$@"
STAND_IN
cat >"$work/with-su/su" <<'STAND_IN'
#!/bin/bash
[[ $1 == -s && $3 == root && $4 == -c ]] || { echo "su called as: $*" >&2; exit 1; }
shell=$2
shift 4
echo su; exec "$shell" -c "$@"
STAND_IN
chmod 0755 "$work"/with-*/*
cp "$root/scripts/as-root.sh" "$work/as-root.sh"
# shellcheck disable=SC2016  # a dollar that must arrive unexpanded
arguments=('two words' "it's" '$HOME' '"quoted"' '*' '')
expected=$(printf '<%s>\n' "${arguments[@]}")
cases=("with-sudo|sudo" "with-su|su")
for case in "${cases[@]}"; do
  IFS='|' read -r folder way <<<"$case"
  got=$(runuser -u nobody -- env PATH="$work/$folder:/usr/bin:/bin" \
    bash "$work/as-root.sh" printf '<%s>\n' "${arguments[@]}") || fail "$way: the command failed"
  [[ $got == "$way"$'\n'"$expected" ]] || fail "$way: got"$'\n'"$got"
done
[[ $(bash "$root/scripts/as-root.sh" id -u) == 0 ]] || fail "root's command did not run as root"
echo "as-root.sh passes its arguments as given, for root, through sudo and through su"
