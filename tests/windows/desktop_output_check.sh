#!/usr/bin/env bash
# A test program that shows windows leaves nothing holding its output once it ends, even while
# another program still uses the desktop: ctest waits for a test's output to close, so a process
# that keeps it (the desktop's own process, when the test was the first to need the desktop) holds
# the test until its time-out.
#   desktop_output_check.sh WINE PROGRAM
set -euo pipefail
wine=${1:?usage: $0 WINE PROGRAM}
program=${2:?usage: $0 WINE PROGRAM}
dir=$(mktemp -d)
other=""
cleanup() {
  if [ -n "$other" ]; then kill -- -"$other" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT
mkfifo "$dir/output"
"$wine" "$program" --gtest_filter='Win32Display.*' >"$dir/output" 2>&1 </dev/null &
pid=$!
exec {output}<"$dir/output"
ended=""
while :; do
  status=0
  IFS= read -r -t 1 -u "$output" line || status=$?
  if [ "$status" -eq 0 ]; then
    printf '%s\n' "$line" # the program's own output, to read a failure by
    # Once the program has shown its first window, another program starts using the desktop: a
    # console that shows no window, since a window of its own would take the focus that the
    # program's tests check.
    if [ -z "$other" ] && [[ $line == "[       OK ]"* ]]; then
      setsid bash -c 'sleep 120 | timeout 120 "$0" cmd' "$wine" </dev/null >/dev/null 2>&1 \
        {output}<&- &
      other=$!
    fi
    continue
  fi
  [ "$status" -le 128 ] && break # the end of the output
  if [ -z "$ended" ] && ! kill -0 "$pid" 2>/dev/null; then
    ended=$SECONDS
  fi
  if [ -n "$ended" ] && (( SECONDS - ended > 10 )); then
    echo "FAIL: the program's output stays open after it ended, held by:"
    for fd in $(find /proc/[0-9]*/fd -maxdepth 1 -lname "$dir/output" 2>/dev/null); do
      holder=${fd#/proc/}; holder=${holder%%/*}
      [ "$holder" = $$ ] || echo "  $holder $(tr '\0' ' ' <"/proc/$holder/cmdline" 2>/dev/null)"
    done
    exit 1
  fi
done
wait "$pid" || { echo "FAIL: the program failed"; exit 1; }
[ -n "$other" ] || { echo "FAIL: the program passed no test"; exit 1; }
echo "the output closed when the program ended"
