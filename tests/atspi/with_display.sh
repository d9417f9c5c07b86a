#!/usr/bin/env bash
# Runs a command on a display of its own, as a screen reader's user has it: a virtual X server
# (Xvfb), a session bus and the accessibility bus with its registry, and the control layer's Qt
# backend chosen (QEV_UI_BACKEND=qt). Everything it starts is ended by process id when the
# command ends. A missing program is an error, never a reason to skip: scripts/install-deps.sh
# installs them.
#   tests/atspi/with_display.sh COMMAND [ARGUMENT...]
set -euo pipefail

for program in Xvfb dbus-daemon dbus-send /usr/libexec/at-spi-bus-launcher cc; do
  if ! command -v "$program" >/dev/null 2>&1; then
    echo "with_display.sh: $program is missing (scripts/install-deps.sh installs it)" >&2
    exit 2
  fi
done

work=$(mktemp -d)
pids=()
cleanup() {
  local status=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# Waits up to $1 seconds for the command after it to succeed, asking every 20 ms.
wait_for() {
  local limit=$(($1 * 50)) tries=0
  shift
  until "$@" >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -ge "$limit" ]; then
      return 1
    fi
    sleep 0.02
  done
}

# The X server says its display number on the descriptor given once it accepts connections.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp -noreset \
  >"$work/xvfb.log" 2>&1 &
pids+=($!)
display=""
if ! read -r -t 20 display <&"$displayfd" || [ -z "$display" ]; then
  echo "with_display.sh: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 2
fi
exec {displayfd}>&-
export DISPLAY=":$display"

mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 >"$work/dbus" \
  2>"$work/dbus.log"
address=$(sed -n 1p "$work/dbus")
pids+=("$(sed -n 2p "$work/dbus")")
if [ -z "$address" ]; then
  echo "with_display.sh: the session bus did not start" >&2
  cat "$work/dbus.log" >&2
  exit 2
fi
export DBUS_SESSION_BUS_ADDRESS="$address"

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
pids+=($!)
if ! wait_for 20 dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
  org.a11y.Bus.GetAddress; then
  echo "with_display.sh: the accessibility bus did not start" >&2
  cat "$work/atspi.log" >&2
  exit 2
fi

# Graphics drivers stay loaded to each process's end (keep_drivers_loaded.c says why). Built here
# from its source, for whatever the processes are: sanitized or not, the tests' own and Python's.
if ! cc -shared -fPIC -O1 -o "$work/keep_drivers_loaded.so" \
  "$(dirname "$0")/keep_drivers_loaded.c" -ldl >"$work/cc.log" 2>&1; then
  echo "with_display.sh: keep_drivers_loaded.c did not build" >&2
  cat "$work/cc.log" >&2
  exit 2
fi
export LD_PRELOAD="$work/keep_drivers_loaded.so${LD_PRELOAD:+:$LD_PRELOAD}"

export QEV_UI_BACKEND=qt QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
# The scripts' shared reader is imported from the sources: no compiled cache is left there.
export PYTHONDONTWRITEBYTECODE=1
# The web engine's renderer in a container: its sandbox needs namespaces a container (and a root
# user) does not give, and Xvfb has no GPU. Both are this environment's needs, not the product's.
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:-} --disable-gpu"
"$@"
