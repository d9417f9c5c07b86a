#!/usr/bin/env bash
# Runs the Windows build's tests (tests/windows) under Wine, headless:
#   scripts/run-windows-tests.sh BUILD_DIR
# The 32-bit Wine prefix is made once, in BUILD_DIR/wine-prefix, with the null display driver so
# that hidden windows work with no X server. The wineserver is started and primed here, outside
# ctest, with its output sent away: a server that a test starts keeps ctest waiting on the
# helpers that inherit the test's output, and can hang it for good.
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
jobs=${JOBS:-$(nproc)}

export WINEDEBUG=-all WINEARCH=win32 WINEPREFIX="$build/wine-prefix"
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  if ! wineboot --init </dev/null >"$build/wineboot.log" 2>&1; then
    if grep -q "Exec format error" "$build/wineboot.log"; then
      # Wine's 32-bit loader is a 32-bit Linux program, which a kernel started without 32-bit
      # support refuses. No package can mend that, so the run says so loudly and checks what
      # needs no Windows: the cross-build above and the DLLs' imports.
      echo "run-windows-tests: NOT RUN under Wine: this machine's kernel does not execute 32-bit" \
           "programs (no ia32 emulation), and Wine's 32-bit loader is one. Running only the" \
           "import checks of the cross-built DLLs."
      # Only this folder: the test programs' listings elsewhere would need Wine to read them.
      cd "$build/tests/windows"
      exec ctest --output-on-failure -j "$jobs" -L pe
    fi
    echo "run-windows-tests: Wine could not start:" >&2
    tail -3 "$build/wineboot.log" >&2
    exit 1
  fi
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d '' /f </dev/null >/dev/null 2>&1
  wineserver -w
fi

wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
wine cmd /c exit </dev/null >/dev/null 2>&1

cd "$build"
ctest --output-on-failure -j "$jobs" -LE linux_only
