#!/usr/bin/env bash
# Tries the community client by hand on one machine: the test community service on loopback
# (qev-service, serving the client's own domain and device, its rooms' clock running in real
# time), and the simulated REAPER with the extension, which opens the client (F5) in a window of
# this display. Each user's REAPER is an installation of its own, kept from run to run: its program
# folder, resources, settings and sign-in keys. The client is pointed at the service as a user's
# installation would be: init.host names this machine and the service's port, and the service's
# authority is trusted as the system trusts one (SSL_CERT_FILE).
#
# Usage: scripts/try-client.sh [--second] BUILD_FOLDER [minutes]
#   The first run starts the service and the first user's REAPER; Ctrl+C ends both.
#   --second (in another terminal, while the first runs): a second user's REAPER, in a process and
#   an installation of its own, against the service the first run started.
# TRY_FOLDER (default BUILD_FOLDER/try-client) holds the installations, the service's address and
# the keys it handed out.
set -euo pipefail

second=false
if [[ ${1:-} == --second ]]; then
  second=true
  shift
fi
build=$(cd "${1:?usage: try-client.sh [--second] BUILD_FOLDER [minutes]}" && pwd)
minutes=${2:-60}
folder=${TRY_FOLDER:-$build/try-client}
service="$build/sim/service/community/qev-service"
# REAPER's program folder holds the program, the client library and the screen-reader libraries.
programs=("$build/sim/reaper/qev-sim" "$build/client/libqev-x86.so"
          "$build/extension/tolk_speechd/libTolk.so" "$build/extension/tolk_speechd/libTolk32.so")
for needed in "$service" "$build/extension/libreaper_qev.so" "${programs[@]}"; do
  [[ -e $needed ]] || { echo "try-client: $needed is missing (make try-client builds it)" >&2; exit 1; }
done
[[ -n ${DISPLAY:-} ]] || echo "try-client: no DISPLAY: the client runs without a window" >&2
source_root=$(cd "$(dirname "$0")/.." && pwd)

# A user's installation of REAPER with the extension and the client, pointed at the service. An
# installation from an earlier run is kept, with what its client keeps there (the sign-in keys, the
# user's settings and caches): only the program's files are refreshed from the build, and the
# client is pointed at this run's service.
install_reaper() {
  local home=$1 port=$2
  mkdir -p "$home/resources/Qev/languages" "$home/resources/Qev/configurations" \
           "$home/resources/Qev/algorithms" "$home/program" "$home/config" "$home/cache"
  cp "$source_root/extension/resources/languages/en.lng" "$home/resources/Qev/languages/"
  echo "1.0.0.0" > "$home/resources/Qev/algorithms/version.qev"
  # F5 runs the extension's command that opens the community client.
  echo "KEY 1 116 _QEV_COMMUNITY_CLIENT 0" > "$home/resources/reaper-kb.ini"
  # The client loads its screen-reader library from the folder of the program it runs in, the
  # program's own path with its links resolved: a symbolic link to the build's qev-sim would have
  # it look in the build's folder. Hard links (copies across file systems) are files of this folder.
  local file
  for file in "${programs[@]}"; do
    ln -f "$file" "$home/program/" 2>/dev/null || cp -f "$file" "$home/program/"
  done
  point_at_service "$home/resources/Qev/configurations/app.ini" "$port"
}

# The client's settings name this run's service (its port changes from run to run) and where its
# announcements go, chosen at each start (the same installation may be tried with Orca or
# without): with a screen reader running in this session, they are the window's live regions,
# which the screen reader speaks and shows in braille as the window's notifications; without one,
# they go through the screen-reader library beside the program to speech-dispatcher (and to the
# "speech:" lines). The other settings the client saved stay as they are.
point_at_service() {
  local settings=$1 port=$2
  [[ -s $settings ]] || : > "$settings"
  put_setting "$settings" init host "127.0.0.1:$port"
  if screen_reader_runs; then
    echo "try-client: a screen reader runs: the client's announcements are its notifications"
    put_setting "$settings" accessibility speech_mode live_regions
  else
    echo "try-client: no screen reader runs: the client speaks through speech-dispatcher"
    put_setting "$settings" accessibility speech_mode libTolk
  fi
}

# KEY=VALUE stands first in its [SECTION] (the section added where there is none), and is the
# only KEY= there. The file's lines end in CR LF, as the client writes them.
put_setting() {
  local settings=$1 section=$2 key=$3 value=$4
  awk -v section="[$section]" -v key="$key" -v value="$value" '
    { line = $0; sub(/\r$/, "", line) }
    line ~ /^\[/ { current = tolower(line) }
    current == section && index(tolower(line), key "=") == 1 { next }
    { print }
    line ~ /^\[/ && current == section && !found { print key "=" value "\r"; found = 1 }
    END { if (!found) printf "%s\r\n%s=%s\r\n", section, key, value }
  ' "$settings" > "$settings.new"
  mv "$settings.new" "$settings"
}

# Asks this session's accessibility bus (none without a session bus: none is started for the
# question) which events its clients listen to: a screen reader, Orca among them, follows the
# focus.
screen_reader_runs() {
  [[ -n ${DBUS_SESSION_BUS_ADDRESS:-} || -S ${XDG_RUNTIME_DIR:-/nonexistent}/bus ]] || return 1
  if ! command -v gdbus >/dev/null; then
    echo "try-client: gdbus is missing (scripts/install-deps.sh installs it): no screen reader" \
      "is looked for" >&2
    return 1
  fi
  local bus
  bus=$(timeout 5 gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
          --method org.a11y.Bus.GetAddress 2>/dev/null) || return 1
  bus=${bus#(\'}
  bus=${bus%\',)}
  [[ -n $bus ]] || return 1
  timeout 5 gdbus call --address "$bus" --dest org.a11y.atspi.Registry \
    --object-path /org/a11y/atspi/registry --method org.a11y.atspi.Registry.GetRegisteredEvents \
    2>/dev/null | grep -qiE "'(focus:|object:statechanged:focused|object:statechanged:|object:)'"
}

# The user's REAPER until it ends; what the client says through the screen-reader library is
# printed too ("speech:" lines), as well as heard where speech-dispatcher runs. The client keeps
# the user's sign-in keys and the other files of the user's home in the installation.
# F5 is pressed once REAPER knows the extension's command: the extension registers its commands
# when its start is done, which on a busy machine takes longer than any fixed pause, and an F5
# before it runs nothing (the client never opens).
# The simulated REAPER has no window of its own on the display: Enter in this terminal is F5 in
# REAPER, which brings the client's main window back once Escape has hidden it. The reader of the
# terminal, in the background, ignores Ctrl+C: it is ended with the run and with the script.
reader=""
stop_reader() {
  [[ -z $reader ]] || kill "$reader" 2>/dev/null || true
  reader=""
}
run_reaper() {
  local home=$1 ca=$2
  local keys="$home/keys" status=0
  : > "$keys"
  echo "try-client: Escape hides the client's main window; Enter here brings it back (F5 in REAPER)"
  # A command in the background reads nothing of the terminal unless given it by name.
  exec 7<&0
  { while IFS= read -r _; do echo F5 >> "$keys"; done; } <&7 &
  reader=$!
  exec 7<&-
  SSL_CERT_FILE="$ca" QEV_TOLK_ECHO=${QEV_TOLK_ECHO:--} XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" "$home/program/qev-sim" \
    --plugin "$build/extension/libreaper_qev.so" --resource-path "$home/resources" \
    --exe-path "$home/program" --display --run-ms $((minutes * 60000)) \
    --keys "wait-for:_QEV_COMMUNITY_CLIENT F5" --keys-from "$keys" < /dev/null || status=$?
  stop_reader
  return "$status"
}

if $second; then
  [[ -r $folder/service ]] || {
    echo "try-client: no service runs for $folder: start the first user with make try-client" >&2
    exit 1
  }
  port="" ca="" pid=""
  while IFS='=' read -r name value; do
    case $name in
      port) port=$value ;;
      ca) ca=$value ;;
      pid) pid=$value ;;
    esac
  done < "$folder/service"
  if [[ -z $port || -z $ca || -z $pid ]] || ! kill -0 "$pid" 2>/dev/null; then
    echo "try-client: the service of $folder has ended: start the first user with make try-client" >&2
    exit 1
  fi
  install_reaper "$folder/second" "$port"
  trap stop_reader EXIT
  trap 'exit 130' INT TERM
  echo "A second user's client opens; sign in as another user than the first."
  run_reaper "$folder/second" "$ca"
  exit 0
fi

# The installations of earlier runs stay: their users are signed in as they left. Each keeps the
# sign-in key the service gave it, so the service keeps the keys it hands out in the folder too
# (service-keys): started again, it knows them, and a client signs in with its key as the user it
# was, whom friends see come and go, not as a stranger the new service never gave that key.
mkdir -p "$folder"
# The rooms' clock runs by itself, so that turns time out, bots move and a user who left without a
# word leaves its rooms after the grace.
# Ctrl+C interrupts the whole group: the service leaves it to the script, whose "quit" stops it
# with its server and folders (interrupted, it left them for the next service to remove).
coproc SERVICE { trap '' INT; exec "$service" --real-time --keep-keys "$folder/service-keys"; }
# The coprocess's pipes as plain descriptors: a background reader below needs its own copy.
exec 3<&"${SERVICE[0]}" 4>&"${SERVICE[1]}"
trap 'trap "" PIPE; stop_reader; rm -f "$folder/service"; echo quit >&4 2>/dev/null || true; wait' EXIT
trap 'exit 130' INT TERM
port="" ca=""
while read -r line <&3; do
  echo "service: $line"
  case $line in
    "xmpp port "*) port=${line#xmpp port } ;;
    "ca "*) ca=${line#ca } ;;
    ready) break ;;
  esac
done
[[ -n $port && -n $ca ]] || { echo "try-client: the service did not start" >&2; exit 1; }
# The service's lines go on being shown while the client runs, each as it comes (the codes it
# "phones" among them), also where the output is no terminal.
sed -u 's/^/service: /' <&3 &
printf 'port=%s\nca=%s\npid=%s\n' "$port" "$ca" "$$" > "$folder/service"

install_reaper "$folder/first" "$port"
echo "The client opens; sign in as Alice (+79001234567), Bob (+79007654321) or a new number,"
echo "whose confirmation code (1234) the service prints. A second user's client: make"
echo "try-client-second in another terminal."
run_reaper "$folder/first" "$ca"
