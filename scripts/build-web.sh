#!/usr/bin/env bash
# Builds the game as a web page into build/web/ (index.html, the module, its WebAssembly and
# data, the page's style and script, each named by its content's hash; the manifest, icons and
# service worker of the app) and a bare SDL2 page (a window and one line of text) into
# build/web-bare/, each file over 1 KB beside a gzip -9 copy (web/publish.py);
# build/web.built-using names the Debian source packages, with their versions, compiled into
# the page. The libraries the page needs (SDL2, SDL2_ttf, SDL2_mixer, FreeType, HarfBuzz,
# OpenSSL) are built from Debian's source packages with Debian's patches applied (it stops where
# one is not: scripts/check-patches.sh) into a cache outside the checkout, kept between runs and
# rebuilt when Debian's version of one changes.
#   build-web.sh                 SICBO_WEB_CACHE: the cache (/var/cache/sicbo-web)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${SICBO_WEB_CACHE:-/var/cache/sicbo-web}
jobs=${SICBO_WEB_JOBS:-6}

if ! bash "$root/scripts/install-deps.sh" --check --sources >/dev/null; then
  if command -v flock >/dev/null; then
    flock /tmp/sicbo-system.lock bash "$root/scripts/install-deps.sh" --sources
  else
    bash "$root/scripts/install-deps.sh" --sources
  fi
fi

if ! mkdir -p "$cache" 2>/dev/null || [[ ! -w "$cache" ]]; then
  # /var/cache is root's: the cache is made there once, for this user.
  bash "$root/scripts/as-root.sh" install -d -o "$(id -u)" -g "$(id -g)" "$cache"
fi
# Two checkouts building at once share the cache: one builds, the other waits for it.
exec 9>"$cache/.lock"
flock 9

# Debian's emscripten keeps its library cache read-only; ours is a writable copy of it.
emdir=$cache/emscripten
if [[ ! -f "$emdir/config" ]] || ! grep -q "$(cat /usr/share/emscripten/emscripten-version.txt)" "$emdir/version" 2>/dev/null; then
  rm -rf "$emdir"
  mkdir -p "$emdir"
  cp -a /usr/share/emscripten/cache "$emdir/cache"
  sed -e "s|^FROZEN_CACHE = .*|FROZEN_CACHE = False|" /usr/share/emscripten/.emscripten >"$emdir/config"
  printf "\nCACHE = '%s'\n" "$emdir/cache" >>"$emdir/config"
  cp /usr/share/emscripten/emscripten-version.txt "$emdir/version"
fi
export EM_CONFIG=$emdir/config
# A node newer than Debian's finds Debian's JavaScript modules (acorn) only when told.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# Sources unpacked with Debian's patches applied, and the libraries built from them: apart from
# the unpatched ones an older cache holds beside them.
libraries=$cache/patched
prefix=$libraries/prefix
sources=$libraries/sources
mkdir -p "$prefix" "$sources"

# The libraries follow the desktop build's: the source version of the -dev package installed.
installed_version() {
  dpkg-query -W -f '${source:Version}' "$1"
}

# Unpacks a source package (fetched once) and prints its folder: the version wanted, or when
# the archive no longer has that one, the newest it has.
unpack() {
  local package=$1 wanted=$2 version folder download
  for version in "$wanted" $(apt-cache showsrc --only-source "$package" | awk '/^Version:/ {print $2}' | sort -urV); do
    folder=$sources/$package-$version
    if [[ -d "$folder" ]]; then
      echo "$folder"
      return 0
    fi
    download=$sources/download-$package
    rm -rf "$download" "$folder.partial"
    mkdir -p "$download"
    # apt checked the archive's signature; dpkg-source's own check needs keys not here. Debian's
    # patches are applied: they carry its security fixes.
    if (cd "$download" && apt-get -o DPkg::Lock::Timeout=600 source --download-only -q "$package=$version") >"$download.log" 2>&1 &&
      dpkg-source -x "$download"/*.dsc "$folder.partial" >>"$download.log" 2>&1; then
      mv "$folder.partial" "$folder"
      rm -rf "$download" "$download.log" "$sources"/*.orig*.tar.* "$sources"/*.debian.tar.*
      echo "$folder"
      return 0
    fi
  done
  cat "$download.log" >&2
  return 1
}

cmake_library() {
  local source=$1 build=$2
  shift 2
  rm -rf "$build"
  emcmake cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$build.log" 2>&1 || { tail -30 "$build.log"; return 1; }
  ninja -C "$build" -j"$jobs" install >>"$build.log" 2>&1 || { tail -30 "$build.log"; return 1; }
}

build_sdl2() {
  cmake_library "$1" "$libraries/build/sdl2" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF
}
build_freetype() {
  cmake_library "$1" "$libraries/build/freetype" -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}
# Thai's stacked marks need shaping, as on the desktop: HarfBuzz over FreeType, under SDL2_ttf.
build_harfbuzz() {
  cmake_library "$1" "$libraries/build/harfbuzz" -DHB_HAVE_FREETYPE=ON -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF \
    -DHB_HAVE_GOBJECT=OFF -DHB_HAVE_INTROSPECTION=OFF -DHB_BUILD_UTILS=OFF -DHB_BUILD_SUBSET=OFF
}
build_sdl2_ttf() {
  cmake_library "$1" "$libraries/build/sdl2-ttf" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=ON \
    -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_INSTALL=ON
}
build_sdl2_mixer() {
  local off=()
  for codec in CMD FLAC MOD MP3 MIDI OPUS VORBIS; do off+=("-DSDL2MIXER_$codec=OFF"); done
  cmake_library "$1" "$libraries/build/sdl2-mixer" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
    -DSDL2MIXER_WAVE=ON -DSDL2MIXER_INSTALL=ON "${off[@]}"
}
build_openssl() {
  local build=$libraries/build/openssl
  rm -rf "$build"
  cp -a "$1" "$build"
  (cd "$build" &&
    CC=emcc AR=emar RANLIB=emranlib ./Configure linux-generic32 --prefix="$prefix" --libdir=lib \
      no-asm no-threads no-shared no-dso no-engine no-sock no-ui-console no-tests no-afalgeng \
      no-secure-memory >"$build.log" 2>&1 &&
    make -j"$jobs" build_libs >>"$build.log" 2>&1 &&
    make install_dev >>"$build.log" 2>&1) || { tail -30 "$build.log"; return 1; }
}

# In order: SDL2_ttf needs SDL2, FreeType and HarfBuzz; a rebuilt one rebuilds what comes after it.
mkdir -p "$libraries/build" "$prefix/stamps"
rebuilt=0
# What the page's packages name in Static-Built-Using: emscripten's libc, libc++ and runtime,
# RapidJSON's headers and the libraries below.
built_using=("emscripten $(installed_version emscripten)" "rapidjson $(installed_version rapidjson-dev)")
built_from=()
for library in libsdl2:libsdl2-dev:build_sdl2 freetype:libfreetype-dev:build_freetype \
  harfbuzz:libharfbuzz-dev:build_harfbuzz libsdl2-ttf:libsdl2-ttf-dev:build_sdl2_ttf libsdl2-mixer:libsdl2-mixer-dev:build_sdl2_mixer \
  openssl:libssl-dev:build_openssl; do
  IFS=: read -r package binary builder <<<"$library"
  version=$(installed_version "$binary")
  # Built by another emscripten, a library is built again too.
  wanted="$version emscripten $(cat /usr/share/emscripten/emscripten-version.txt)"
  # SDL2_ttf built with HarfBuzz is not the one built without.
  [[ "$package" != libsdl2-ttf ]] || wanted+=" harfbuzz"
  stamp=$prefix/stamps/$package
  if ((rebuilt)) || [[ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]]; then
    folder=$(unpack "$package" "$version")
    echo "build-web: building $(basename "$folder") (into $prefix)"
    rm -f "$stamp"
    "$builder" "$folder"
    echo "$wanted" >"$stamp"
    echo "${folder##*/$package-}" >"$stamp.source"
    [[ "$package" == openssl ]] || rebuilt=1
  fi
  # The Debian source each library was built from: the version asked for, or the one the
  # archive had in its place.
  if [[ -f $stamp.source ]]; then
    source_version=$(cat "$stamp.source")
  elif [[ -d $sources/$package-$version ]]; then
    source_version=$version
  else
    source_version=$(find "$sources" -maxdepth 1 -name "$package-[0-9]*" -printf '%f\n' | sed "s/^$package-//" | sort -V | tail -1)
  fi
  built_using+=("$package $source_version")
  built_from+=("$sources/$package-$source_version")
done
# Each library's Debian version, and a stop where one lacks a patch of Debian's.
bash "$root/scripts/check-patches.sh" "${built_from[@]}" | sed 's/^/build-web: /'
flock -u 9

build=$root/build/web-cmake
mkdir -p "$root/build"
# Two builds of one checkout at once (the page's test and the package's) take turns: each
# would otherwise write the other's files half made.
exec 8>"$root/build/.web.lock"
flock 8
# OpenSSL is looked for again each time: a build made before the libraries moved keeps their
# old place in its cache otherwise.
emcmake cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSICBO_WEB=ON -U 'OPENSSL_*' -U '_OPENSSL_*' \
  -DSICBO_WEB_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
  -DSICBO_TESTS=OFF -DSICBO_BENCH=OFF >"$build.log" 2>&1 || { tail -40 "$build.log"; exit 1; }
ninja -C "$build" -j"$jobs" sicbo_page sicbo_bare_page

# What the server sends: each page's files under their contents' hashes, its inline style and
# script as files, and a gzip -9 copy of each file over 1 KB; the game's page as an app too.
/usr/bin/python3 "$root/web/publish.py" "$build/web" "$root/build/web" --app "$root/packaging/sicbo.svg" "$root/web/sw.js"
/usr/bin/python3 "$root/web/publish.py" "$build/web-bare" "$root/build/web-bare"
printf '%s\n' "${built_using[@]}" | sort >"$root/build/web.built-using"

total=0
for file in "$root"/build/web/*.gz; do total=$((total + $(stat -c %s "$file"))); done
echo "build-web: build/web/index.html, $(awk -v b="$total" 'BEGIN {printf "%.2f", b / 1000000}') MB as sent compressed"
