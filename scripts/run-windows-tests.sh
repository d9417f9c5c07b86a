#!/usr/bin/env bash
# Runs a Windows build's tests (the cross-built test programs, tests/windows) under Wine, headless:
#   scripts/run-windows-tests.sh BUILD_DIR [FOLDER]
# FOLDER (of the build) runs only the tests there. Each test program is one ctest entry, run whole
# in one Wine process; the tests it leaves out are in tests/windows/linux_only_tests.cmake.
# The build's toolchain file tells 32-bit from 64-bit. The Wine prefix is made once, in
# BUILD_DIR/wine-prefix, with the null display driver so that hidden windows work with no X
# server. The wineserver is started and primed here, outside ctest, with its output sent away: a
# server that a test starts keeps ctest waiting on the helpers that inherit the test's output, and
# can hang it for good.
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR [FOLDER]}" && pwd)
folder=${2:-.}
jobs=${JOBS:-$(nproc)}

if grep -q '^CMAKE_TOOLCHAIN_FILE.*x86_64-w64-mingw32' "$build/CMakeCache.txt"; then
  export WINEARCH=win64
  wine=/usr/lib/wine/wine64
  export WINELOADER=$wine
else
  export WINEARCH=win32
  wine=/usr/lib/wine/wine
fi
export WINEDEBUG=-all WINEPREFIX="$build/wine-prefix"
unset DISPLAY WAYLAND_DISPLAY

# Wine's 32-bit loader is a 32-bit Linux program, which a kernel started without 32-bit support
# refuses ("Exec format error"); no package can mend that.
can_run() { "$wine" --version >/dev/null 2>&1; }

if ! can_run; then
  if [ "$WINEARCH" = win32 ]; then
    # Only this folder: the test programs' listings elsewhere would need Wine to read them.
    echo "run-windows-tests: the 32-bit tests are NOT RUN under Wine: this machine's kernel does" \
         "not execute 32-bit programs (no ia32 emulation). Checking the cross-built DLLs'" \
         "imports; every Windows test runs from a 64-bit build next."
    cd "$build/tests/windows"
    exec ctest --output-on-failure -j "$jobs" -L pe
  fi
  echo "run-windows-tests: Wine cannot start $wine" >&2
  exit 1
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  if ! "$wine" wineboot --init </dev/null >"$build/wineboot.log" 2>&1; then
    echo "run-windows-tests: Wine could not start:" >&2
    tail -3 "$build/wineboot.log" >&2
    exit 1
  fi
  "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
  "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d '' /f </dev/null >/dev/null 2>&1
  wineserver -w
fi

wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
# The desktop's own process (explorer) is started by the first program that needs the desktop,
# keeps that program's output and lives until no program uses the desktop. Started by a test, it
# holds the test's output open after the test ends for as long as any other test uses the desktop,
# and ctest waits for that output until the time-out. A program that uses the desktop for the
# whole run, with its output sent away, starts it here; it reads its input from this script and
# ends when the script does.
exec {keep_desktop}> >(exec "$wine" cmd >/dev/null 2>&1)
# A crash starts Wine's debugger, whose crash dialog waits for a click that never comes with the
# null display driver and holds the run until the test's time-out. Without the dialog the debugger
# writes the fault, registers and backtrace to the test's output and ends the program at once, so
# the test fails with its report. Set on every run, which also primes the server: prefixes made
# before this setting lack it.
"$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
  </dev/null >/dev/null 2>&1

cd "$build/$folder"
ctest --output-on-failure -j "$jobs" {keep_desktop}>&-
