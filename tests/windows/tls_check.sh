#!/usr/bin/env bash
# The client's session transport of the Windows build (Winsock and Schannel), under Wine, against
# a loopback server that greets in plain text and turns to TLS when asked, as an XMPP server does
# at STARTTLS. Its certificate, for "localhost", is signed by a test authority: the exchange
# succeeds with that authority, and the certificate is refused with another authority, with the
# system's roots alone, and for another server name.
#   tls_check.sh <wine> <tls_session.exe>
set -euo pipefail
wine=$1
program=$2
source "$(dirname "$0")/loopback_tls.sh"
make_authorities session

python3 -u - server.pem server.key >server.log 2>&1 <<'PY' &
import socket, ssl, sys
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
listener = socket.create_server(("127.0.0.1", 0))
print("ACCEPT 127.0.0.1:%d" % listener.getsockname()[1])
while True:
    connection, _ = listener.accept()
    try:
        connection.sendall(b"ready\n")
        asked = b""
        while not asked.endswith(b"starttls\n"):
            part = connection.recv(1)
            if not part:
                raise EOFError
            asked += part
        secured = context.wrap_socket(connection, server_side=True)
        line = b""
        while not line.endswith(b"ping\n"):
            part = secured.recv(64)
            if not part:
                raise EOFError
            line += part
        secured.sendall(b"pong\n")
        secured.recv(64)
    except Exception as error:
        print("connection ended:", error)
    finally:
        connection.close()
PY
server_pid=$!
await_port

# Wine sees the Linux file system as drive Z:.
if ! trusted=$("$wine" "$program" "$port" localhost "Z:$work/test-ca.pem" 2>&1); then
  echo "FAIL: refused with the authority that signed the certificate:"; echo "$trusted"; exit 1
fi
case "$trusted" in
  pong*) ;;
  *) echo "FAIL: unexpected answer: $trusted"; exit 1 ;;
esac
echo "trusted: $trusted"
refused() {
  local what=$1 answer
  shift
  if answer=$("$wine" "$program" "$port" "$@" 2>&1); then
    echo "FAIL: accepted $what:"; echo "$answer"; exit 1
  fi
  case "$answer" in
    *"certificate not accepted"*) echo "refused $what: $answer" ;;
    *) echo "FAIL: $what refused for another reason: $answer"; exit 1 ;;
  esac
}
refused "with another authority" localhost "Z:$work/other-ca.pem"
refused "with the system's roots" localhost -
refused "for another name" elsewhere.example "Z:$work/test-ca.pem"
