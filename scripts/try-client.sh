#!/usr/bin/env bash
# Tries the community client by hand on one machine: the test community service on loopback
# (qev-service, serving the client's own domain and device), and the simulated REAPER with the
# extension, which opens the client (F5) in a window of this display. The client is pointed at
# the service as a user's installation would be: init.host names this machine and the service's
# port, and the service's authority is trusted as the system trusts one (SSL_CERT_FILE).
# Usage: scripts/try-client.sh BUILD_FOLDER [minutes]. Ctrl+C ends both.
set -euo pipefail

build=$(cd "${1:?usage: try-client.sh BUILD_FOLDER [minutes]}" && pwd)
minutes=${2:-60}
run="$build/try-client"
service="$build/sim/service/community/qev-service"
for needed in "$service" "$build/sim/reaper/qev-sim" "$build/extension/libreaper_qev.so" \
              "$build/client/libqev-x86.so" "$build/extension/tolk_speechd/libTolk.so"; do
  [[ -e $needed ]] || { echo "try-client: $needed is missing (make try-client builds it)" >&2; exit 1; }
done
[[ -n ${DISPLAY:-} ]] || echo "try-client: no DISPLAY: the client runs without a window" >&2

rm -rf "$run"
mkdir -p "$run/resources/Qev/languages" "$run/resources/Qev/configurations" \
         "$run/resources/Qev/algorithms" "$run/program"
source_root=$(cd "$(dirname "$0")/.." && pwd)
cp "$source_root/extension/resources/languages/en.lng" "$run/resources/Qev/languages/"
echo "1.0.0.0" > "$run/resources/Qev/algorithms/version.qev"
# F5 runs the extension's command that opens the community client.
echo "KEY 1 116 _QEV_COMMUNITY_CLIENT 0" > "$run/resources/reaper-kb.ini"
# The client looks for its library and the screen-reader library beside REAPER's program.
for file in "$build/sim/reaper/qev-sim" "$build/client/libqev-x86.so" \
            "$build/extension/tolk_speechd/libTolk.so" "$build/extension/tolk_speechd/libTolk32.so"; do
  [[ -e $file ]] && ln -sf "$file" "$run/program/"
done

coproc SERVICE { exec "$service"; }
# The coprocess's pipes as plain descriptors: a background reader below needs its own copy.
exec 3<&"${SERVICE[0]}" 4>&"${SERVICE[1]}"
trap 'echo quit >&4 2>/dev/null || true; wait' EXIT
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
# The service's lines go on being shown while the client runs.
sed 's/^/service: /' <&3 &

printf '[init]\r\nhost=127.0.0.1:%s\r\n[accessibility]\r\nspeech_mode=libTolk\r\n' "$port" \
  > "$run/resources/Qev/configurations/app.ini"
echo "The client opens; sign in as Alice (+79001234567), Bob (+79007654321) or a new number,"
echo "whose confirmation code (1234) the service prints."
# What the client says is printed too ("speech:" lines), as well as heard where speech-dispatcher
# runs.
SSL_CERT_FILE="$ca" QEV_TOLK_ECHO=${QEV_TOLK_ECHO:--} "$run/program/qev-sim" --plugin "$build/extension/libreaper_qev.so" \
  --resource-path "$run/resources" --exe-path "$run/program" --display \
  --run-ms $((minutes * 60000)) --wait 1000 --keys F5
