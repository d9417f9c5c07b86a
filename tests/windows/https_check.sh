#!/usr/bin/env bash
# HTTPS from the Windows build, under Wine, against a loopback TLS server (Python's, which sends
# a length with its answer) whose certificate a test authority signed: the GET succeeds with that
# authority's file and is refused with another authority's. Under Wine, Schannel given no
# authority file checks nothing, so the refusal is shown with a wrong one.
#   https_check.sh <wine> <https_get.exe>
set -euo pipefail
wine=$1
program=$2
source "$(dirname "$0")/loopback_tls.sh"
make_authorities https
mkdir www
echo "hello from the loopback server" >www/index.html
start_tls_server 'handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[3])' www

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
