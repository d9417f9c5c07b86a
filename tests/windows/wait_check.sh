#!/usr/bin/env bash
# The loopback helpers' waits: a server whose log appears only after the wait began is waited
# for, and one that ends without saying its port is reported at once, not after the bound.
set -euo pipefail
source "$(dirname "$0")/loopback_tls.sh"

(sleep 0.5; echo "ACCEPT 127.0.0.1:4242" >server.log) &
server_pid=$!
await_port
[ "$port" = 4242 ] || { echo "FAIL: port '$port', not 4242"; exit 1; }
wait "$server_pid"

(echo "no port said" >server.log) &
server_pid=$!
started=$SECONDS
if output=$(await_port); then
  echo "FAIL: a server that ended without its port was waited for as started"
  exit 1
fi
[[ $output == *"did not start"*"no port said"* ]] || { echo "FAIL: said: $output"; exit 1; }
(( SECONDS - started < 30 )) || { echo "FAIL: an ended server was waited for to the bound"; exit 1; }
server_pid=""
echo "waits hold"
