#!/usr/bin/env bash
# Installs what the Windows build and its tests need on a Debian 12 machine: the MinGW-w64 cross
# compilers (posix thread model), zlib built for them, Wine to run the results, and the libraries
# Debian has no MinGW build of (scripts/build-windows-libs.sh, into a cache folder). The 64-bit
# compiler serves the checks under 64-bit Wine where the kernel runs no 32-bit programs (the
# Makefile's windows target); there, their libraries are built here too.
# Safe to run again: the i386 architecture is added once and apt is asked only when something is
# missing. GoogleTest comes as sources (package googletest) and is built for Windows by the
# build itself.
set -euo pipefail

sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"

# Wine's 32-bit half comes from the i386 archive.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo_cmd dpkg --add-architecture i386
  needs_update=1
fi

packages=(
  g++-mingw-w64-i686 binutils-mingw-w64-i686 libz-mingw-w64-dev
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  wine wine32:i386 wine64
  googletest openssl python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ] || [ -n "${needs_update:-}" ]; then
  $sudo_cmd apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

"$(dirname "$0")/build-windows-libs.sh"
# Where the kernel runs no 32-bit programs, Wine cannot run the 32-bit build, and the Windows tests
# run from a 64-bit build (the Makefile's windows target): its libraries are built now too, with
# the rest of what the Windows build needs, rather than in the middle of that build.
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  QEV_MINGW_TRIPLET=x86_64-w64-mingw32 "$(dirname "$0")/build-windows-libs.sh"
fi
