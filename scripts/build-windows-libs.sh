#!/usr/bin/env bash
# Cross-builds the outside libraries of the Windows build from Debian's source packages, static,
# for MinGW-w64 with the project's toolchain file:
#   [QEV_MINGW_TRIPLET=x86_64-w64-mingw32] scripts/build-windows-libs.sh [PREFIX]
# The triplet is i686-w64-mingw32 (what REAPER loads) unless given; the 64-bit build is the one
# whose tests Wine can run on a kernel without 32-bit support (scripts/run-windows-tests.sh).
# PREFIX (default: $QEV_WINDOWS_LIBS, else ~/.cache/qev/windows-libs/<triplet>) is outside
# the source tree, so that a machine that is kept builds them once: a stamp of this script, the
# toolchain file and the source versions says when the prefix is up to date, and the script then
# does nothing. scripts/install-windows-deps.sh calls it.
#
# apt-get source needs deb-src entries; the machine's own apt sources give their URIs, so the
# sources come from wherever its binary packages come from.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
triplet=${QEV_MINGW_TRIPLET:-i686-w64-mingw32}
toolchain=$root/cmake/$triplet-posix.cmake
prefix=${1:-${QEV_WINDOWS_LIBS:-${XDG_CACHE_HOME:-$HOME/.cache}/qev/windows-libs/$triplet}}
jobs=${JOBS:-$(nproc)}
# Source package, in the order they build (libzip and libpng need zlib, which Debian has for
# MinGW; cairo needs libpng and pixman).
packages=(libzip pugixml libxml2 curl nlohmann-json3 libpng1.6 pixman cairo)

sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"

# A deb-src entry for every deb822 entry of the release's own suites (third-party archives have
# suites of other names and often no sources).
add_source_entries() {
  local list=/etc/apt/sources.list.d/qev-deb-src.sources
  [ -f "$list" ] && return 0
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  local entries
  entries=$(awk -v code="$codename" '
    BEGIN { RS = ""; ORS = "\n\n" }
    { types = uris = suites = comps = sig = ""
      n = split($0, lines, "\n")
      for (i = 1; i <= n; i++) {
        l = lines[i]
        if (l ~ /^Types:/) types = l; else if (l ~ /^URIs:/) uris = l
        else if (l ~ /^Suites:/) suites = l; else if (l ~ /^Components:/) comps = l
        else if (l ~ /^Signed-By:/) sig = l
      }
      if (types !~ /[ \t]deb([ \t]|$)/ || uris == "") next
      ns = split(suites, s, /[ \t]+/); keep = ""
      for (j = 2; j <= ns; j++) if (s[j] ~ ("^" code "(-[a-z]+)?$")) keep = keep " " s[j]
      if (keep == "") next
      print "Types: deb-src\n" uris "\nSuites:" keep "\n" comps (sig == "" ? "" : "\n" sig) }
  ' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  # One-line sources.list entries, if the machine uses that form.
  local lines
  lines=$(grep -hE "^deb[[:space:]]+[^[:space:]]+[[:space:]]+$codename(-[a-z]+)?[[:space:]]" \
            /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
          sed 's/^deb\([[:space:]]\)/deb-src\1/' || true)
  if [ -z "$entries$lines" ]; then
    echo "build-windows-libs: no apt source of release $codename to copy" >&2
    exit 1
  fi
  [ -z "$entries" ] || printf '%s\n' "$entries" | $sudo_cmd tee "$list" >/dev/null
  [ -z "$lines" ] ||
    printf '%s\n' "$lines" | $sudo_cmd tee /etc/apt/sources.list.d/qev-deb-src.list >/dev/null
  $sudo_cmd apt-get update -qq
}

# The newest version of a source package that the archive serves: the security suite's index can
# name a version whose files are not there yet, and then the main suite's one is taken.
fetch_source() {
  local package=$1 version
  for version in $(apt-cache showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -urV); do
    if apt-get source -qq --download-only "$package=$version" >/dev/null 2>&1; then
      # The archive's signed index already vouched for the files; dpkg-source's own signature
      # check lacks the uploaders' keys and only warns.
      dpkg-source -x -- "${package}_${version#*:}.dsc" >/dev/null 2>&1
      echo "$package $version"
      return 0
    fi
  done
  # Some archives keep a package's upstream tarball but not the Debian changes beside it (seen
  # for pixman): the upstream source is then built as it is.
  for version in $(apt-cache showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -urV); do
    if apt-get source -qq --download-only --tar-only "$package=$version" >/dev/null 2>&1; then
      local upstream=${version#*:}
      upstream=${upstream%-*}
      tar xf "${package}_${upstream}".orig.tar.* && echo "$package $version (upstream tarball)"
      return 0
    fi
  done
  echo "build-windows-libs: no source of $package could be fetched" >&2
  return 1
}

cmake_build() {
  local source=$1
  shift
  cmake -S "$source" -B "$source/build-win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="/usr/$triplet;$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_CROSSCOMPILING_EMULATOR= "$@" >"$source/configure.log" 2>&1 ||
    { tail -40 "$source/configure.log" >&2; return 1; }
  cmake --build "$source/build-win" -j "$jobs" >"$source/build.log" 2>&1 ||
    { tail -40 "$source/build.log" >&2; return 1; }
  cmake --install "$source/build-win" >/dev/null
}

command -v dpkg-source >/dev/null || $sudo_cmd apt-get install -y -qq dpkg-dev
if ! apt-cache showsrc libzip 2>/dev/null | grep -q '^Version:'; then
  add_source_entries
fi

# One build of a prefix at a time: a second caller waits, then finds the stamp.
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9

# What the prefix would be built from: when its stamp says the same, it is up to date.
versions=$(for p in "${packages[@]}"; do
  printf '%s %s\n' "$p" "$(apt-cache showsrc "$p" | awk '/^Version:/ { print $2 }' | sort -urV |
                          tr '\n' ' ')"
done)
wanted=$( { cat "$0" "$toolchain"; echo "$versions"; } | sha256sum | cut -d' ' -f1)
if [ "$(cat "$prefix/.stamp" 2>/dev/null || true)" = "$wanted" ]; then
  echo "build-windows-libs: $prefix is up to date"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix"
mkdir -p "$prefix"
cd "$work"
for p in "${packages[@]}"; do fetch_source "$p"; done >"$prefix/versions.txt"
cat "$prefix/versions.txt"

src() { find "$work" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -1; }

cmake_build "$(src libzip)" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
  -DENABLE_GNUTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF \
  -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
  -DBUILD_DOC=OFF
cmake_build "$(src pugixml)" -DPUGIXML_BUILD_TESTS=OFF
cmake_build "$(src libxml2)" -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_LZMA=OFF \
  -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_ZLIB=OFF \
  -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF \
  -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_MODULES=OFF
cmake_build "$(src curl)" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON \
  -DCURL_ZLIB=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_LIBSSH2=OFF \
  -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF \
  -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_STATICLIB=ON
cmake_build "$(src nlohmann-json3)" -DJSON_BuildTests=OFF -DJSON_Install=ON
cmake_build "$(src libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DPNG_TOOLS=OFF
# pixman and cairo build with their own configure scripts, with the toolchain file's compiler
# and floating-point flags. Cairo draws into memory (the image surface) and reads and writes PNG;
# its Windows backend gives the system's fonts for text. Everything else of it stays out.
autotools_build() {
  local source=$1 folder=${2:-.}
  shift 2
  # Debian's patches leave configure.ac newer than configure; the shipped scripts are what is
  # wanted, so make keeps them instead of asking for autoconf.
  touch "$source/aclocal.m4"
  find "$source" \( -name configure -o -name config.h.in -o -name Makefile.in \) -exec touch {} +
  (cd "$source" &&
   PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:/usr/$triplet/lib/pkgconfig" PKG_CONFIG_PATH= \
   ./configure --host="$triplet" CC="$triplet-gcc-posix" CFLAGS="-O2 -msse2 -mfpmath=sse" \
     --prefix="$prefix" --disable-shared --enable-static "$@") >"$source/configure.log" 2>&1 ||
    { tail -40 "$source/configure.log" >&2; return 1; }
  make -C "$source/$folder" -j "$jobs" >"$source/build.log" 2>&1 ||
    { tail -40 "$source/build.log" >&2; return 1; }
  make -C "$source/$folder" install >/dev/null
}
autotools_build "$(src pixman)" pixman --disable-gtk --disable-libpng --disable-openmp
make -C "$(src pixman)" install-pkgconfigDATA >/dev/null
autotools_build "$(src cairo)" src CPPFLAGS=-DCAIRO_WIN32_STATIC_BUILD --enable-win32 \
  --enable-win32-font --enable-png --disable-xlib --disable-xcb --disable-ft --disable-fc \
  --disable-pdf --disable-ps --disable-svg --disable-script --disable-interpreter \
  --disable-trace --disable-gobject --disable-valgrind --disable-gtk-doc \
  --disable-symbol-lookup

echo "$wanted" >"$prefix/.stamp"
echo "build-windows-libs: built into $prefix"
