#!/usr/bin/env bash
# The extension's update check from the Windows build, under Wine, against a loopback HTTPS
# server (Python's) whose certificate a test authority signed: the check is posted, the installer
# it names is downloaded with that authority's file, and nothing is fetched with another's.
#   update_check.sh <wine> <update_fetch.exe>
set -euo pipefail
wine=$1
program=$2
source "$(dirname "$0")/loopback_tls.sh"
make_authorities update
start_tls_server "$(cat <<'PY'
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
handler = Handler
PY
)"

url="https://127.0.0.1:$port/check-updates"
if ! trusted=$("$wine" "$program" "$url" "Z:$work/test-ca.pem" "Z:$work/trusted" 2>&1); then
  echo "FAIL: nothing fetched with the authority that signed the certificate:"; echo "$trusted"
  cat server.log; exit 1
fi
case "$trusted" in
  *"downloaded setup.exe (version 9.9): the installer"*) echo "trusted: $trusted" ;;
  *) echo "FAIL: unexpected result: $trusted"; exit 1 ;;
esac
grep -q "POST /check-updates object=reaqev&platform=win32&app_version=" server.log ||
  { echo "FAIL: the check was not posted as a form:"; cat server.log; exit 1; }
if untrusted=$("$wine" "$program" "$url" "Z:$work/other-ca.pem" "Z:$work/untrusted" 2>&1); then
  echo "FAIL: fetched from a server the authority given did not sign:"; echo "$untrusted"
  exit 1
fi
echo "untrusted: ${untrusted%%$'\n'*}"
