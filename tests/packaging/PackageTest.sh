#!/usr/bin/env bash
# Builds the source package and the Debian packages from it with dpkg-buildpackage, the
# network cut; installs them with apt, plays the installed game on its own and against the
# installed server started as its unit starts it, validates the desktop files, then purges
# them: nothing they brought may stay but the server's data and its system user.
#   PackageTest.sh SOURCE_FOLDER        (as root; exits 77, skipped, otherwise)
set -euo pipefail
root=$1
if ((EUID != 0)); then
  echo "installing packages needs root: skipped"
  exit 77
fi
export DEBIAN_FRONTEND=noninteractive

# One run at a time on a machine: the packages are the machine's.
mkdir -p /run/lock
exec 9>/run/lock/sicbo-package-test.lock
flock -w 600 9

work=$(mktemp -d)
state=/var/lib/sicbo-server
state_was_there=$([[ -e $state ]] && echo yes || echo no)
user_was_there=$(getent passwd sicbo-server >/dev/null && echo yes || echo no)
packages=(sicbo sicbo-server sicbo-web)
# Another program installing meanwhile holds dpkg's lock: apt waits for it.
apt=(apt-get -o DPkg::Lock::Timeout=600)
server_pid=
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
cleanup() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  "${apt[@]}" purge -y -q "${packages[@]}" >/dev/null 2>&1 || true
  [[ $state_was_there == yes ]] || rm -rf "$state"
  if [[ $user_was_there == no ]] && getent passwd sicbo-server >/dev/null; then
    userdel sicbo-server
    ! getent group sicbo-server >/dev/null || groupdel sicbo-server
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# What the packages could leave: every path their archives hold, the links and records
# their maintainer scripts make, and anything named after them under /etc, /usr and /var/lib
# but the players' data; those of them that exist now. Whatever else the machine's other
# programs write meanwhile is none of this test's business.
leftovers() {
  {
    for deb in "$@"; do dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\.||; s|/$||'; done
    find /etc /usr /var/lib -xdev \( -path /var/lib/dpkg -o -path /var/lib/apt -o -path "$state" \) -prune \
      -o -name '*sicbo*' -print
  } | sort -u | while read -r path; do
    if [[ -n $path && ( -e $path || -L $path ) ]]; then echo "$path"; fi
  done
}

# A stale install from a run that was killed would hide what this one installs.
"${apt[@]}" purge -y -q "${packages[@]}" >/dev/null 2>&1 || true

echo "== building the packages, offline"
SICBO_PACKAGE_OFFLINE=require bash "$root/scripts/package.sh"
built=$root/build/packages
# Debian's optimised build sees what the tests' unoptimised one does not (maybe-uninitialized).
! grep -E '(warning|error): ' "$built/build.log" || fail "the package build warned"
debs=()
for package in "${packages[@]}"; do
  debs+=("$(ls "$built/${package}_"*.deb)") || fail "no package $package in $built"
done
# What a Debian maintainer runs on the source and binary packages before anything else.
if command -v lintian >/dev/null; then
  lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$built"/*.changes >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian has tags not overridden"; }
fi
leftovers "${debs[@]}" >"$work/before"

echo "== installing ${debs[*]##*/}"
"${apt[@]}" install -y -q "${debs[@]}" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install"; }
version=$(dpkg-query -W -f='${Version}' sicbo)
for package in "${packages[@]}"; do
  [[ $(dpkg-query -W -f='${Version}' "$package") == "$version" ]] || fail "$package is not at version $version"
done
# The Debian revision after the program's own version.
upstream=${version%-*}
[[ $upstream != "$version" ]] || fail "version $version has no Debian revision"

# The player's folders in the scratch space, so the machine's own stay untouched.
player=(env -u XDG_CONFIG_HOME -u XDG_STATE_HOME -u XDG_DATA_HOME HOME="$work/player" SDL_AUDIODRIVER=dummy)
mkdir -p "$work/player" "$work/empty"
cd "$work/empty"

echo "== the installed game, from an empty folder"
# Debian's games go to /usr/games, on a player's PATH though not on root's.
PATH=$PATH:/usr/games
[[ $(command -v sicbo) == /usr/games/sicbo ]] || fail "sicbo is not the installed one: $(command -v sicbo)"
for program in sicbo sicbo-server; do
  [[ $("${player[@]}" "$program" --version | head -n 1) == "$program $upstream" ]] ||
    fail "$program --version: $("$program" --version)"
done
# A refused command line: one line of reason, and where the help is, from both.
for program in sicbo sicbo-server; do
  refused=0
  answer=$("${player[@]}" "$program" --bogus=1 2>&1) || refused=$?
  [[ $refused == 2 && $answer == "$program: "*$'\nTry --help.' && $(wc -l <<<"$answer") == 2 ]] ||
    fail "$program --bogus=1 answered ($refused): $answer"
done
"${player[@]}" timeout 120 sicbo --headless --rounds 5 --bet big=1000 || fail "five rounds against the embedded server"

echo "== hardening: PIE, full RELRO, stack protector, FORTIFY"
for program in /usr/games/sicbo /usr/sbin/sicbo-server; do
  readelf -h "$program" | grep -q 'Type: *DYN' || fail "$program is not PIE"
  readelf -l "$program" | grep -q GNU_RELRO || fail "$program has no RELRO"
  readelf -d "$program" | grep -Eq 'BIND_NOW|FLAGS_1.* NOW' || fail "$program is not bound now"
  symbols=$(readelf --dyn-syms -W "$program")
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$program has no stack protector"
  grep -Eq '__[a-z_]+_chk@' <<<"$symbols" || fail "$program has no FORTIFY checks"
done

echo "== the installed server as its unit runs it"
unit=/lib/systemd/system/sicbo-server.service
[[ -f $unit ]] || fail "no unit at $unit"
if command -v systemd-analyze >/dev/null; then systemd-analyze verify "$unit"; fi
user=$(sed -n 's/^User=//p' "$unit")
read -ra command <<<"$(sed -n 's/^ExecStart=//p' "$unit")"
getent passwd "$user" >/dev/null || fail "the unit's user $user was not made"
sysusers=/usr/lib/sysusers.d/sicbo-server.conf
grep -Eq "^u $user - .* $state\$" "$sysusers" || fail "$sysusers does not make $user with its home $state"
# Data an earlier install left is the user's again once the unit starts (StateDirectory=
# and StateDirectoryMode=).
if [[ $state_was_there == yes ]]; then chown -R "$user:$user" "$state" && chmod 0750 "$state"; fi
[[ -d $state && $(stat -c %U "$state") == "$user" ]] || fail "$state is not $user's"

# The confinement a network daemon takes; systemd applies it, which cannot run here.
for setting in NoNewPrivileges=yes CapabilityBoundingSet= ProtectSystem=strict PrivateTmp=yes \
  ProtectProc=invisible ProcSubset=pid PrivateUsers=yes RemoveIPC=yes DevicePolicy=closed \
  MemoryDenyWriteExecute=yes SystemCallFilter=@system-service IPAddressDeny=any \
  IPAddressAllow=localhost "RestrictAddressFamilies=AF_INET AF_INET6"; do
  grep -qx "$setting" "$unit" || fail "the unit lacks $setting"
done
if command -v systemd-analyze >/dev/null; then
  systemd-analyze security --offline=yes --threshold=15 "$unit" >"$work/security.log" ||
    { cat "$work/security.log"; fail "the unit's exposure is above 1.5"; }
fi
# What of it can be had without systemd: its own mounts, a read-only system but for the
# state folder, a private /tmp and IPC, /proc showing only its own processes, no new
# privileges and no capabilities.
# shellcheck disable=SC2016  # the inner shell expands them
exec {server_out}< <(cd / && exec unshare --mount --ipc -- sh -c '
  mount --make-rprivate / &&
  mount -t proc -o hidepid=invisible,subset=pid proc /proc &&
  mount -t tmpfs -o mode=1777 tmpfs /tmp &&
  mount --bind "$0" "$0" &&
  mount -o remount,bind,ro / &&
  exec "$@"' "$state" setpriv --reuid="$user" --regid="$user" --init-groups --reset-env \
  --no-new-privs --bounding-set=-all --inh-caps=-all -- "${command[@]}" 2>"$work/server.err")
server_pid=$!
read -r -t 60 -u "$server_out" first || fail "the server said nothing: $(cat "$work/server.err")"
[[ $first =~ ^listening\ on\ (http://[^ ]+)$ ]] || fail "the server's first line: $first"
url=${BASH_REMATCH[1]}
grep -q '^NoNewPrivs:[[:space:]]*1$' "/proc/$server_pid/status" || fail "the server may gain privileges"
grep -q '^CapBnd:[[:space:]]*0*$' "/proc/$server_pid/status" || fail "the server keeps capabilities"
"${player[@]}" timeout 120 sicbo --headless --rounds 1 --bet small=1000 --server "$url" || fail "a round against $url"
# Only the device a player belongs to plays it: a request with no credential is refused.
[[ " ${command[*]} " != *" --no-owner-check "* ]] || fail "the unit turns the owner check off"
stranger=$(curl -s -o /dev/null -w '%{http_code}' --data '{"data":{"user_id":"x","user_name":"x"},"cmd":"login"}' "$url")
[[ $stranger == 401 ]] || fail "a login with no credential got $stranger from the unit's server, not 401"
[[ $(stat -c '%U %a' "$state/server.db.key") == "$user 600" ]] ||
  fail "the session key is not $user's alone: $(stat -c '%U %a' "$state/server.db.key")"
# The page it ships, at the address the game plays on.
web=/usr/share/sicbo-web
[[ " ${command[*]} " == *" --web-root $web "* ]] || fail "the unit does not serve $web: ${command[*]}"
page=$(curl -sS --max-time 20 "$url") || fail "GET $url"
[[ $page == "$(cat "$web/index.html")" && $page == *'<canvas id="canvas"'* ]] || fail "GET $url is not the page"
# The module by its name of this build, which the page's script names.
script=$(grep -o 'page\.[0-9a-f]*\.js' "$web/index.html")
wasm=$(grep -o 'sicbo\.[0-9a-f]*\.wasm' "$web/$script") || fail "the page's script names no module"
headers=$(curl -sS --max-time 20 -o /dev/null -D - -H 'Accept-Encoding: gzip' "$url$wasm") ||
  fail "GET $url$wasm"
for header in 'content-type: application/wasm' 'content-encoding: gzip' 'cache-control: public, max-age=31536000, immutable'; do
  grep -qix "$header"$'\r' <<<"$headers" || fail "$url$wasm came without $header: $headers"
done
[[ $(stat -c %U "$state/server.db") == "$user" ]] || fail "the database is not the unit user's"
kill -TERM "$server_pid"
wait "$server_pid" || fail "the server did not stop cleanly on TERM"
server_pid=
[[ -z $(ls -A) ]] || fail "the game left files in the folder it ran from: $(ls -A)"

echo "== desktop entry, metainfo, icons, man pages, copyright and changelog"
mapfile -t files < <(dpkg -L sicbo)
for package in "${packages[@]}"; do
  grep -q '^License: Expat$' "/usr/share/doc/$package/copyright" || fail "$package: no MIT licence in its copyright file"
  zcat "/usr/share/doc/$package/changelog.Debian.gz" | head -n 1 | grep -q "^sicbo ($version) " ||
    fail "$package: its changelog does not open with $version"
done
# The page names the Debian sources built into it, each at a version.
using=$(dpkg-query -W -f='${Static-Built-Using}' sicbo-web)
for source in emscripten libsdl2 libsdl2-ttf libsdl2-mixer freetype openssl; do
  [[ $using =~ (^|, )$source\ \(=\ [0-9] ]] || fail "sicbo-web's Static-Built-Using lacks $source: $using"
done
for licence in Zlib FTL Apache-2.0 Bitstream-Vera; do
  grep -q "^License: $licence\$" /usr/share/doc/sicbo-web/copyright || fail "sicbo-web's copyright lacks $licence"
done
desktop=$(printf '%s\n' "${files[@]}" | grep '^/usr/share/applications/.*\.desktop$') || fail "no desktop entry"
metainfo=$(printf '%s\n' "${files[@]}" | grep '^/usr/share/metainfo/.*\.metainfo\.xml$') || fail "no metainfo"
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo"
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metainfo names no licence"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256; do
  png=/usr/share/icons/hicolor/$size/apps/$icon.png
  [[ $(file -b "$png") == "PNG image data, ${size/x/ x }"* ]] || fail "$png: $(file -b "$png")"
done
[[ -f /usr/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no scalable icon"
declare -A told=(
  [sicbo]="NO_COLOR SDL_RENDER_DRIVER XDG_DATA_HOME sicbo/session sicbo/fair/"
  [sicbo-server]="/healthz /metrics SIGTERM PGHOST XDG_DATA_HOME"
)
for page in "6 sicbo" "8 sicbo-server"; do
  read -r section program <<<"$page"
  text=$(MANWIDTH=200 man "$section" "$program" 2>/dev/null) || fail "man $section $program"
  for flag in $("$program" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
    [[ $text == *"$flag"* ]] || fail "man $section $program does not tell of $flag"
  done
  # Every flag that heads a line of --help's options heads an entry of its own, at the
  # entries' indent.
  for flag in $("$program" --help | awk '/^Options:$/ {o = 1; next} o && /^[^ ]/ {o = 0} o' |
    grep -Eo -- '^  --[a-z][a-z0-9-]*' | sort -u); do
    grep -Eq -- "^ {7}$flag( |\$)" <<<"$text" || fail "man $section $program has no entry of its own for $flag"
  done
  for word in ${told[$program]}; do
    [[ $text == *"$word"* ]] || fail "man $section $program does not tell of $word"
  done
  for heading in "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
    grep -q "^$heading\$" <<<"$text" || fail "man $section $program has no $heading"
  done
  page=$(man -w "$section" "$program")
  if command -v mandoc >/dev/null; then
    zcat "$page" | mandoc -T lint -W warning || fail "mandoc finds fault with $page"
  fi
done

echo "== the examples of several servers behind nginx"
examples=/usr/share/doc/sicbo-server/examples
cmp "$examples/sicbo-server@.service" "$root/deploy/systemd/sicbo-server@.service" || fail "no template unit in $examples"
cmp "$examples/sicbo.conf" "$root/deploy/nginx/sicbo.conf" || fail "no nginx file in $examples"

echo "== purging"
"${apt[@]}" purge -y -q "${packages[@]}" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get purge"; }
leftovers "${debs[@]}" >"$work/after"
diff "$work/before" "$work/after" || fail "the packages left the files above behind"
# The system user stays with the data it owns, so a new install finds both as they were.
getent passwd "$user" >/dev/null || fail "the purge removed the user $user"
[[ -s $state/server.db ]] || fail "the players' data went with the package"
[[ $(stat -c '%U %a' "$state") == "$user 750" ]] || fail "$state is not $user's alone: $(stat -c '%U %a' "$state")"
! grep -Ei 'not executed|warning|error' "$work/apt.log" || fail "the purge complained"
echo "built offline, installed, played, validated and purged sicbo $version"
