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

here=$(cd "$(dirname "$0")" && pwd)
source "$here/loopback_tls.sh"
source "$here/prosody_server.sh"
make_authorities prosody
start_prosody "$modules" localhost 5 42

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
