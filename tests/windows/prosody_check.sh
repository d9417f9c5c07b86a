#!/usr/bin/env bash
# The client's session of the Windows build signs in for real, under Wine, against Prosody on
# loopback: Debian's prosody (scripts/install-deps.sh) with a config of this run, a certificate
# for "localhost" signed by a test authority, and the client tests' sign-in modules. With that
# authority the session comes online under the key's account; with the system's roots alone, and
# with another authority, the server is refused and the user meets the sign-in window with
# "error_ssl_connection".
#   prosody_check.sh <wine> <prosody_signin.exe> <folder of the sign-in modules>
set -euo pipefail
wine=$1
program=$2
modules=$3

if ! command -v prosody >/dev/null 2>&1; then
  echo "FAIL: prosody is missing: scripts/install-deps.sh installs it"
  exit 1
fi

source "$(dirname "$0")/loopback_tls.sh"
make_authorities prosody

prosody_pid=""
stop_prosody() {
  [ -z "$prosody_pid" ] || kill "$prosody_pid" 2>/dev/null || true
  [ -z "$prosody_pid" ] || wait "$prosody_pid" 2>/dev/null || true
  cleanup
}
trap stop_prosody EXIT

mkdir data plugins keys
cp "$modules/mod_auth_qevtest.lua" "$modules/mod_reqts.lua" plugins/

# Two loopback ports that are free now (the system picks them).
read -r client_port component_port < <(python3 - <<'PY'
import socket
probes = [socket.create_server(("127.0.0.1", 0)) for _ in range(2)]
print(*(probe.getsockname()[1] for probe in probes))
PY
)

cat >prosody.cfg.lua <<EOF
run_as_root = true
pidfile = "$work/prosody.pid"
data_path = "$work/data"
plugin_paths = { "$work/plugins" }
log = { { levels = { min = "warn" }, to = "console" } }
interfaces = { "127.0.0.1" }
c2s_ports = { $client_port }
component_ports = { $component_port }
component_interface = "127.0.0.1"
modules_disabled = { "s2s" }
modules_enabled = { "roster"; "saslauth"; "tls"; "disco"; "ping"; "blocklist"; "reqts" }
c2s_require_encryption = true
allow_unencrypted_plain_auth = false
authentication = "qevtest"
qevtest_keys = { ["79001234567"] = 42 }
qevtest_device = "5"
qevtest_salt = "Qr7TwXm2HnVc84yDpLg0ZsKe6uRb1NfJa3WtYhE"
storage = "internal"
VirtualHost "localhost"
  ssl = { key = "$work/server.key"; certificate = "$work/server.pem" }
Component "reqts.localhost"
  component_secret = "compsecret"
EOF

prosody --config "$work/prosody.cfg.lua" -F >prosody.log 2>&1 &
prosody_pid=$!
up=""
for _ in $(seq 200); do
  if ! kill -0 "$prosody_pid" 2>/dev/null; then
    break
  fi
  if (exec 3<>"/dev/tcp/127.0.0.1/$client_port") 2>/dev/null; then
    up=yes
    break
  fi
  sleep 0.05
done
if [ -z "$up" ]; then
  echo "FAIL: prosody did not start:"
  cat prosody.log
  exit 1
fi

# Wine sees the Linux file system as drive Z:.
signin() { "$wine" "$program" "$client_port" "$1" "Z:$work/keys" 2>&1; }

if ! answer=$(signin "Z:$work/test-ca.pem"); then
  echo "FAIL: no session with the authority that signed the certificate:"
  echo "$answer"
  cat prosody.log
  exit 1
fi
case "$answer" in
  "online as 79001234567"*) echo "with the test authority: $answer" ;;
  *) echo "FAIL: online, but not under the key's account: $answer"; exit 1 ;;
esac

refused() {
  local what=$1 answer status=0
  answer=$(signin "$2") || status=$?
  if [ "$status" = 0 ]; then
    echo "FAIL: online $what:"; echo "$answer"; exit 1
  fi
  case "$answer" in
    *"window login error_ssl_connection"*) echo "refused $what: $answer" ;;
    *) echo "FAIL: $what, no refusal of the server's certificate (exit $status):"
       echo "$answer"; exit 1 ;;
  esac
}
refused "with the system's roots alone" -
refused "with another authority" "Z:$work/other-ca.pem"
