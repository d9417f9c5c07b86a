#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine. Safe to run again:
# packages already present are left alone, and apt is asked only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  clang libclang-rt-14-dev llvm lld
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libssl-dev libcurl4-openssl-dev libpugixml-dev libxml2-dev libzip-dev zip unzip openssl
  libpng-dev libcairo2-dev nlohmann-json3-dev
  fonts-dejavu-core
  libspeechd-dev
  libasound2-dev
  librtmidi-dev libjack-jackd2-dev jackd2
  lilypond
  libicu-dev
  speech-dispatcher
  prosody
  lua5.4 luajit
  stockfish fairy-stockfish
  nodejs
  locales
  python3
  qt6-base-dev libxcb1-dev at-spi2-core python3-pyatspi libatspi2.0-dev xvfb dbus dbus-x11
  # gdbus: try-client asks the accessibility bus whether a screen reader runs.
  libglib2.0-bin
  # The forms' system-wide hot keys under X (key codes of key symbols), and the key presses of a
  # second X client in their tests (XTest).
  libxcb-keysyms1-dev libxcb-xtest0-dev
  # The screen reader whose speech the display tests read.
  orca
  qt6-webengine-dev
  # The REAPER installation list's tests read program images both MinGW toolchains build.
  g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A locale that writes numbers with a comma, for the tests that check settings files stay
# readable across locales. It is listed in /etc/locale.gen so that a later regeneration of the
# locales (an upgrade of libc, say) keeps it.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  if ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'de_DE.UTF-8 UTF-8' | $sudo_cmd tee -a /etc/locale.gen >/dev/null
  fi
  $sudo_cmd locale-gen >/dev/null
fi

# Yoga's C++ core (the flex layout of the client's widgets) comes from the npm package that ships
# it. `npm pack` only fetches the tarball: `npm install` would run the package's install script,
# which builds a Node binding. The tarball is kept beside the unpacked core and checked against
# the registry's integrity value pinned here on every run, and the unpacked core sources and
# generated layout fixtures are compared with it file by file (contents, sizes, times, and no file
# more): a tree that differs (patched, damaged, half unpacked) is unpacked again from the checked
# tarball. They live outside the tracked tree; CMake builds them into a static library
# (QEV_YOGA_DIR, docs/flexbox.md). The package names its licence (BSD-3-Clause) but ships no
# text of it; the project keeps the text in docs/licences/yoga-layout.txt.
yoga_version=1.9.3
yoga_integrity='sha512-DFN0q9IGk/MOkv5/YQurbjWaE2OAzWzM5nKnWFTiJoQEo/7OZ07wtOXuUbZlnSxbwqBhtGc4x2PD4KqBXoVvDg=='
yoga_parent=${QEV_DEPS_DIR:-$HOME/.cache/qev}
yoga_dir=$yoga_parent/yoga-layout-$yoga_version
yoga_tgz=$yoga_parent/yoga-layout-$yoga_version.tgz
yoga_members=(package/package.json package/sources/yoga package/tests/Facebook.Yoga)
yoga_digest() { echo "sha512-$(openssl dgst -sha512 -binary "$1" | base64 -w0)"; }
mkdir -p "$yoga_parent"
if [ ! -f "$yoga_tgz" ] || [ "$(yoga_digest "$yoga_tgz")" != "$yoga_integrity" ]; then
  if ! command -v npm >/dev/null; then
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends npm
  fi
  yoga_tmp=$(mktemp -d)
  trap 'rm -rf "$yoga_tmp"' EXIT
  (cd "$yoga_tmp" && npm pack --silent "yoga-layout@$yoga_version" >/dev/null)
  yoga_actual=$(yoga_digest "$yoga_tmp/yoga-layout-$yoga_version.tgz")
  if [ "$yoga_actual" != "$yoga_integrity" ]; then
    echo "yoga-layout@$yoga_version: the tarball's digest $yoga_actual is not the pinned one" >&2
    exit 1
  fi
  mv "$yoga_tmp/yoga-layout-$yoga_version.tgz" "$yoga_tgz"
fi
yoga_unpacked_matches() {
  [ -d "$yoga_dir" ] || return 1
  tar -dzf "$yoga_tgz" -C "$yoga_dir" --strip-components=1 "${yoga_members[@]}" >/dev/null 2>&1 ||
    return 1
  local packed present
  packed=$(tar -tzf "$yoga_tgz" "${yoga_members[@]}" | grep -v '/$' | sed 's|^package/||' | sort)
  present=$(cd "$yoga_dir" && find package.json sources tests -type f | sort)
  [ "$packed" = "$present" ]
}
if ! yoga_unpacked_matches; then
  [ ! -d "$yoga_dir" ] || echo "yoga-layout@$yoga_version: the unpacked core differs from the" \
    "pinned package; unpacking it again" >&2
  rm -rf "$yoga_dir"
  mkdir -p "$yoga_dir"
  tar -xzf "$yoga_tgz" -C "$yoga_dir" --strip-components=1 "${yoga_members[@]}"
  if ! yoga_unpacked_matches; then
    echo "yoga-layout@$yoga_version: the unpacked core does not match its tarball" >&2
    exit 1
  fi
fi
