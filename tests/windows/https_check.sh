#!/usr/bin/env bash
# HTTPS from the Windows build, under Wine, against a loopback TLS server (openssl s_server) whose
# certificate a test authority signed: the GET succeeds with that authority's file and is refused
# with another authority's. Under Wine, Schannel given no authority file checks nothing, so the
# refusal is shown with a wrong one.
#   https_check.sh <https_get.exe>
set -euo pipefail
program=$1
work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

for ca in test other; do
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$ca-ca.key" -out "$ca-ca.pem" -days 2 \
    -subj "/CN=qev $ca authority" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
done
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr -subj /CN=localhost \
  2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >server.ext
openssl x509 -req -in server.csr -CA test-ca.pem -CAkey test-ca.key -CAcreateserial \
  -out server.pem -days 2 -extfile server.ext 2>/dev/null

# Port 0: the system picks a free one, which the server prints.
openssl s_server -accept 127.0.0.1:0 -cert server.pem -key server.key -www \
  </dev/null >server.log 2>&1 &
server_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^ACCEPT .*:\([0-9][0-9]*\)$/\1/p' server.log)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "the TLS server did not start:"; cat server.log; exit 1; }

# By address: Wine's name lookup can stall on a machine without a name server.
url="https://127.0.0.1:$port/"
# Wine sees the Linux file system as drive Z:.
if ! trusted=$(wine "$program" "$url" "Z:$work/test-ca.pem" 2>&1); then
  echo "FAIL: refused with the authority that signed the certificate:"; echo "$trusted"; exit 1
fi
case "$trusted" in
  "status 200"*) echo "trusted: ${trusted%%$'\n'*}" ;;
  *) echo "FAIL: unexpected answer: $trusted"; exit 1 ;;
esac
if untrusted=$(wine "$program" "$url" "Z:$work/other-ca.pem" 2>&1); then
  echo "FAIL: accepted a certificate that the authority given did not sign:"; echo "$untrusted"
  exit 1
fi
case "$untrusted" in
  *certificate*) echo "untrusted: $untrusted" ;;
  *) echo "FAIL: refused for another reason than the certificate: $untrusted"; exit 1 ;;
esac
