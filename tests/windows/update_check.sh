#!/usr/bin/env bash
# The extension's update check from the Windows build, under Wine, against a loopback HTTPS
# server (Python's) whose certificate a test authority signed: the check is posted, the installer
# it names is downloaded with that authority's file, and nothing is fetched with another's.
#   update_check.sh <update_fetch.exe>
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

# Names of their own for each run's authorities: Wine may remember one of the same name.
key=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
for ca in test other; do
  openssl req -x509 "${key[@]}" -keyout "$ca-ca.key" -out "$ca-ca.pem" -days 2 \
    -subj "/CN=qev update $ca authority $$ $RANDOM" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
done
openssl req "${key[@]}" -keyout server.key -out server.csr -subj /CN=localhost 2>/dev/null
printf 'subjectAltName=DNS:localhost,DNS:127.0.0.1,IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' \
  >server.ext
openssl x509 -req -in server.csr -CA test-ca.pem -CAkey test-ca.key -CAcreateserial \
  -out server.pem -days 2 -extfile server.ext 2>/dev/null

python3 -u - server.pem server.key >server.log 2>&1 <<'PY' &
import http.server, ssl, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def reply(self, body):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        print("POST %s %s" % (self.path, self.rfile.read(length).decode()))
        port = self.server.server_address[1]
        self.reply(("app=https://127.0.0.1:%d/files/setup.exe\r\nver_app=9.9\r\n" % port).encode())
    def do_GET(self):
        print("GET %s" % self.path)
        self.reply(b"the installer")
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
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

url="https://127.0.0.1:$port/check-updates"
if ! trusted=$(wine "$program" "$url" "Z:$work/test-ca.pem" "Z:$work/trusted" 2>&1); then
  echo "FAIL: nothing fetched with the authority that signed the certificate:"; echo "$trusted"
  cat server.log; exit 1
fi
case "$trusted" in
  *"downloaded setup.exe (version 9.9): the installer"*) echo "trusted: $trusted" ;;
  *) echo "FAIL: unexpected result: $trusted"; exit 1 ;;
esac
grep -q "POST /check-updates object=reaqev&platform=win32&app_version=" server.log ||
  { echo "FAIL: the check was not posted as a form:"; cat server.log; exit 1; }
if untrusted=$(wine "$program" "$url" "Z:$work/other-ca.pem" "Z:$work/untrusted" 2>&1); then
  echo "FAIL: fetched from a server the authority given did not sign:"; echo "$untrusted"
  exit 1
fi
echo "untrusted: ${untrusted%%$'\n'*}"
