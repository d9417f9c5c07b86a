#!/usr/bin/env bash
# HTTPS from the Windows build, under Wine, against a loopback TLS server (Python's, which sends
# a length with its answer) whose certificate a test authority signed: the GET succeeds with that
# authority's file and is refused with another authority's. Under Wine, Schannel given no
# authority file checks nothing, so the refusal is shown with a wrong one.
#   https_check.sh <wine> <https_get.exe>
set -euo pipefail
wine=$1
program=$2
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
key=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
for ca in test other; do
  openssl req -x509 "${key[@]}" -keyout "$ca-ca.key" -out "$ca-ca.pem" -days 2 \
    -subj "/CN=qev $ca authority $$ $RANDOM" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
done
openssl req "${key[@]}" -keyout server.key -out server.csr -subj /CN=localhost 2>/dev/null
# libcurl's Schannel back end matches the host against the certificate's DNS names only, so
# the address is one of them too.
printf 'subjectAltName=DNS:localhost,DNS:127.0.0.1,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' \
  >server.ext
openssl x509 -req -in server.csr -CA test-ca.pem -CAkey test-ca.key -CAcreateserial \
  -out server.pem -days 2 -extfile server.ext 2>/dev/null

mkdir www
echo "hello from the loopback server" >www/index.html
# Port 0: the system picks a free one, which the server prints.
python3 -u - server.pem server.key www >server.log 2>&1 <<'PY' &
import functools, http.server, ssl, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[3])
server = http.server.HTTPServer(("127.0.0.1", 0), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print("ACCEPT 127.0.0.1:%d" % server.server_address[1])
server.serve_forever()
PY
server_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^ACCEPT .*:\([0-9][0-9]*\)$/\1/p' server.log)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "the TLS server did not start:"; cat server.log; exit 1; }

url="https://127.0.0.1:$port/"
# Wine sees the Linux file system as drive Z:.
if ! trusted=$("$wine" "$program" "$url" "Z:$work/test-ca.pem" 2>&1); then
  echo "FAIL: refused with the authority that signed the certificate:"; echo "$trusted"; exit 1
fi
case "$trusted" in
  "status 200"*"hello from the loopback server"*) echo "trusted: ${trusted%%$'\n'*}" ;;
  *) echo "FAIL: unexpected answer: $trusted"; exit 1 ;;
esac
if untrusted=$("$wine" "$program" "$url" "Z:$work/other-ca.pem" 2>&1); then
  echo "FAIL: accepted a certificate that the authority given did not sign:"; echo "$untrusted"
  exit 1
fi
case "$untrusted" in
  *certificate*) echo "untrusted: $untrusted" ;;
  *) echo "FAIL: refused for another reason than the certificate: $untrusted"; exit 1 ;;
esac
