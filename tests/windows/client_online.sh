#!/usr/bin/env bash
# The client's DLL as it ships, under Wine, signs in to Prosody on loopback only once Windows
# trusts the service's authority. The Windows qev-sim runs the extension, F5 starts the client's
# DLL from REAPER's program folder through the bridge, and the client finds the service as an
# installation points it there: its application settings name the host with the service's port
# (init.host), a saved key signs the user in at once, and the authority is trusted the way
# Windows trusts one, in the local machine's root store. The prefix is this run's own, so the
# authority reaches no other test. Prosody serves the client's built-in domain with a
# certificate of that name signed by the test authority:
# - in a fresh prefix the server is refused (the service sees no sign-in, the client's log tells
#   the certificate was not accepted);
# - once trust_root.exe has put the authority into the root store, Prosody signs the user in.
# qev-sim runs in real time here; each wait is bounded, and the script closes the client's
# window (qev-sim's --close-when) once it has seen what it waited for. F5 comes once the
# extension's first compile is in force, which takes a few seconds of real time under Wine (as in
# client_start.sh).
#   client_online.sh WINE QEV_SIM_EXE EXTENSION_DLL CLIENT_DLL TOLK_DLL TRUST_ROOT_EXE
#                    MODULES_FOLDER SOURCE_FOLDER
set -euo pipefail
wine=$1 sim=$2 extension=$3 client=$4 tolk=$5 trust=$6 modules=$7 source=$8
login=79001234567

here=$(cd "$(dirname "$0")" && pwd)
source "$here/loopback_tls.sh"
source "$here/prosody_server.sh"

# The service domain built into the client.
domain=$(sed -n 's/.*ServiceDomain = "\([^"]*\)";.*/\1/p' "$source/client/services/xmpp.h")
[ -n "$domain" ] || { echo "FAIL: no service domain in client/services/xmpp.h"; exit 1; }
make_authorities online "$domain"
# The client as it ships sends device number 0; a saved key of the service's own kind (from
# 1,000,000,000) lets it sign in at once.
key=1000000001
start_prosody "$modules" "$domain" 0 "$key"

# This run's own prefix, headless, without crash dialogs (as scripts/run-windows-tests.sh makes
# the shared one); its server goes with the run.
export WINEPREFIX=$work/prefix WINEDEBUG=-all
stop_all() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  stop_prosody
}
trap stop_all EXIT
if ! "$wine" wineboot --init </dev/null >wineboot.log 2>&1; then
  echo "FAIL: Wine could not make the prefix:"; tail -5 wineboot.log; exit 1
fi
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d '' /f </dev/null >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
  </dev/null >/dev/null 2>&1
# The desktop that the first start made goes, so that the next one is on the null driver.
wineserver -w </dev/null >/dev/null 2>&1

# REAPER: its resources (the key F5 starts the client; the client's settings) and its program
# folder with the client's DLL and the screen-reader library beside it.
resources=$work/resources program=$work/program
mkdir -p "$resources/Qev/languages" "$resources/Qev/algorithms" "$resources/Qev/configurations" \
  "$program"
printf '[English]\n' >"$resources/Qev/languages/en.lng"
printf '1.0.0.0\n' >"$resources/Qev/algorithms/version.qev"
printf 'KEY 1 116 _QEV_COMMUNITY_CLIENT 0\n' >"$resources/reaper-kb.ini"
printf '[init]\r\nhost=127.0.0.1:%s\r\nlastauth=%s\r\n' "$client_port" "$login" \
  >"$resources/Qev/configurations/app.ini"
cp "$client" "$tolk" "$program"/

# The user's saved key, where the client keeps keys: %APPDATA%\qevAr\<SHA-1 of "login/0">.key.
appdata=$("$wine" cmd /c 'echo %APPDATA%' </dev/null 2>/dev/null | tr -d '\r')
keys=$("$wine" winepath -u "$appdata" 2>/dev/null | tr -d '\r')/qevAr
mkdir -p "$keys"
name=$(printf '%s/0' "$login" | sha1sum | cut -d' ' -f1 | tr a-f A-F)
printf '%s' "$key" >"$keys/$name.key"

# Runs the client from REAPER until `$1` (a function) holds, qev-sim has ended or two minutes
# have passed (Wine on a busy machine is slow to start), then closes its window; the transcript
# goes to run-<n>.log.
runs=0
run_client() {
  local done=$1 close=$work/close-$runs log=$work/run-$runs.log
  runs=$((runs + 1))
  # Each run compiles the algorithms afresh, so that its transcript tells when that was done.
  rm -f "$resources"/Qev/*.algorithms
  "$wine" "$sim" --plugin "$extension" --resource-path "Z:$resources" --exe-path "Z:$program" \
    --close-when "Z:$close" --run-ms 100 --wait 5000 --keys F5 --wait 1000 </dev/null >"$log" 2>&1 &
  local pid=$!
  wait_until 120 --while-alive "$pid" "$done" || true
  : >"$close"
  wait "$pid"
}
signed_in() { grep -q "Authenticated as $login@$domain" prosody.log; }
client_log=$resources/Qev/logs/qev.log
certificate_refused() { [ -f "$client_log" ] && grep -q "certificate not accepted" "$client_log"; }
# The points of a run's transcript, in their order: the extension's first compile in force
# ("done"), then the client opened from REAPER and closed.
started_and_closed() {
  tr -d '\r' <"$1" | awk '
    BEGIN { n = split("tolk: output \"done\"|key F5 in \"trackview\"|" \
                      "  the window in front \"qevAr|" \
                      "ReaperPluginEntry(instance, null) = 1: unloaded", want, "|"); at = 1 }
    at <= n && index($0, want[at]) > 0 { ++at }
    END { if (at <= n) { print "missing, in this order: \"" want[at] "\""; exit 1 } }'
}

run_client certificate_refused || { echo "FAIL: qev-sim failed:"; cat run-0.log; exit 1; }
if signed_in || ! certificate_refused || ! started_and_closed run-0.log; then
  echo "FAIL: without the authority in the root store the client was not refused:"
  cat run-0.log prosody.log "$client_log" 2>/dev/null
  exit 1
fi
echo "refused without the authority: $(grep -m1 "certificate not accepted" "$client_log")"

"$wine" "$trust" "Z:$work/test-ca.pem" </dev/null || { echo "FAIL: trust_root failed"; exit 1; }
run_client signed_in || { echo "FAIL: qev-sim failed:"; cat run-1.log; exit 1; }
if ! signed_in || ! started_and_closed run-1.log; then
  echo "FAIL: with the authority in the root store the client did not sign in:"
  cat run-1.log prosody.log "$client_log" 2>/dev/null
  exit 1
fi
echo "signed in with the authority: $(grep -m1 "Authenticated as" prosody.log)"
tr -d '\r' <run-1.log | grep -E '^(\[|  the window|ReaperPluginEntry)' || true
