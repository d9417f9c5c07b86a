# Sourced by the Windows build's checks against Prosody on loopback (after loopback_tls.sh, whose
# work folder and server certificate it uses): Debian's prosody (scripts/install-deps.sh) with a
# config of this run and the client tests' sign-in modules, under the given service domain.
#   start_prosody <modules-folder> <domain> <device-number> <key of 79001234567>
# sets $client_port; Prosody logs to prosody.log (sign-ins included), and the exit trap ends it.
prosody_pid=""
stop_prosody() {
  [ -z "$prosody_pid" ] || kill "$prosody_pid" 2>/dev/null || true
  [ -z "$prosody_pid" ] || wait "$prosody_pid" 2>/dev/null || true
  cleanup
}
trap stop_prosody EXIT

# True once something accepts connections on the loopback port given.
accepts_on() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

start_prosody() {
  local modules=$1 domain=$2 device=$3 key=$4 component_port
  if ! command -v prosody >/dev/null 2>&1; then
    echo "FAIL: prosody is missing: scripts/install-deps.sh installs it"
    exit 1
  fi
  mkdir -p data plugins keys
  cp "$modules/mod_auth_qevtest.lua" "$modules/mod_reqts.lua" plugins/
  # Two loopback ports that are free now (the system picks them).
  read -r client_port component_port < <(python3 - <<'PY'
import socket
probes = [socket.create_server(("127.0.0.1", 0)) for _ in range(2)]
print(*(probe.getsockname()[1] for probe in probes))
PY
)
  cat >prosody.cfg.lua <<CFG
run_as_root = true
pidfile = "$work/prosody.pid"
data_path = "$work/data"
plugin_paths = { "$work/plugins" }
log = { { levels = { min = "info" }, to = "console" } }
interfaces = { "127.0.0.1" }
c2s_ports = { $client_port }
component_ports = { $component_port }
component_interface = "127.0.0.1"
modules_disabled = { "s2s" }
modules_enabled = { "roster"; "saslauth"; "tls"; "disco"; "ping"; "blocklist"; "reqts" }
c2s_require_encryption = true
allow_unencrypted_plain_auth = false
authentication = "qevtest"
qevtest_keys = { ["79001234567"] = $key }
qevtest_device = "$device"
qevtest_salt = "Qr7TwXm2HnVc84yDpLg0ZsKe6uRb1NfJa3WtYhE"
storage = "internal"
VirtualHost "$domain"
  ssl = { key = "$work/server.key"; certificate = "$work/server.pem" }
Component "reqts.$domain"
  component_secret = "compsecret"
CFG
  prosody --config "$work/prosody.cfg.lua" -F >prosody.log 2>&1 &
  prosody_pid=$!
  if ! wait_until 60 --while-alive "$prosody_pid" accepts_on "$client_port"; then
    echo "FAIL: prosody did not start:"
    cat prosody.log
    exit 1
  fi
}
