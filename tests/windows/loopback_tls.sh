# Sourced by the HTTPS checks of the Windows build: a work folder removed on exit, two test
# authorities ("test" signs the server's certificate, "other" does not), and the start of a
# loopback TLS server whose Python handler the caller gives.
#   source loopback_tls.sh
#   make_authorities "<name>" [<server>]       the server's certificate names <server> (localhost)
#   start_tls_server <handler-python> [argument...]   sets $port; the server logs to server.log
#   await_port                                          for a server of the caller's own
work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# Each run's authorities get names of their own: Wine may remember a certificate of the same
# name from an earlier run, and would then build the chain from that one.
# RSA keys: Wine's chain engine now and then finds a valid ECDSA signature invalid (fault 0x8).
make_authorities() {
  local key=(-newkey rsa:2048 -nodes) ca
  for ca in test other; do
    openssl req -x509 "${key[@]}" -keyout "$ca-ca.key" -out "$ca-ca.pem" -days 2 \
      -subj "/CN=qev $1 $ca authority $$ $RANDOM" -addext basicConstraints=critical,CA:TRUE \
      -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
  done
  local server=${2:-localhost}
  openssl req "${key[@]}" -keyout server.key -out server.csr -subj "/CN=$server" 2>/dev/null
  # libcurl's Schannel back end matches the host against the certificate's DNS names only, so
  # the address is one of them too.
  printf 'subjectAltName=DNS:%s,DNS:127.0.0.1,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' \
    "$server" >server.ext
  openssl x509 -req -in server.csr -CA test-ca.pem -CAkey test-ca.key -CAcreateserial \
    -out server.pem -days 2 -extfile server.ext 2>/dev/null
}

# The handler text defines `handler` (a request handler class or factory); sys.argv[3:] are the
# extra arguments. Port 0: the system picks a free one, which the server prints.
start_tls_server() {
  local handler=$1
  shift
  python3 -u - server.pem server.key "$@" >server.log 2>&1 <<PY &
import functools, http.server, ssl, sys
$handler
server = http.server.HTTPServer(("127.0.0.1", 0), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print("ACCEPT 127.0.0.1:%d" % server.server_address[1])
server.serve_forever()
PY
  server_pid=$!
  await_port
}

# Waits until the command given holds, asking every 50 ms, for at most $1 seconds. The bound is
# only there to end a run that hangs: on a busy machine a server may take many seconds to start,
# so it is generous. With --while-alive PID it gives up at once when that process has ended (after
# a last look, since it may have said what was waited for just before it ended).
#   wait_until SECONDS [--while-alive PID] COMMAND [ARGUMENT...]
wait_until() {
  local end=$((SECONDS + $1)) watched=""
  shift
  if [ "$1" = --while-alive ]; then
    watched=$2
    shift 2
  fi
  until "$@"; do
    if [ -n "$watched" ] && ! kill -0 "$watched" 2>/dev/null; then
      "$@"
      return
    fi
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.05
  done
}

# The port of the "ACCEPT <address>:<port>" line in server.log, into $port; false while the
# server has not written it (or the log itself) yet.
read_port() {
  port=$(sed -n 's/^ACCEPT .*:\([0-9][0-9]*\)$/\1/p' server.log 2>/dev/null || true)
  [ -n "$port" ]
}

# Sets $port from the line a server started in the background prints into server.log (its PID in
# $server_pid, which the exit trap ends).
await_port() {
  port=""
  if ! wait_until 60 --while-alive "$server_pid" read_port; then
    echo "the TLS server did not start:"
    cat server.log 2>/dev/null || true
    exit 1
  fi
}
