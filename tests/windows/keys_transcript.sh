#!/usr/bin/env bash
# Runs the Windows qev-sim under Wine with keys and compares its transcript with the one the Linux
# build gives (EXPECTED):
#   keys_transcript.sh WINE QEV_SIM_EXE EXPECTED QEV_SIM_ARGUMENTS...
# The transcript is made as tests/e2e/transcript.h makes it on Linux: the lines of the calls, keys,
# pauses, REAPER's actions and speech, with a "beep" line for each of the desktop's beeps. What
# differs on Windows is put in the Linux form first:
# - the stand-in Tolk prints `tolk: output "text" interrupt 1` where Linux prints
#   "speech (interrupting): text";
# - it prints `tolk: silence` where Linux prints "speech silenced";
# - the desktop's beep is MessageBeep, which Wine's null drivers keep silent: Wine's relay trace
#   of that one function (the prefix's RelayInclude setting) shows each call;
# - Windows runs in real time, so a line's "[N ms]" may come later than on Linux, never earlier.
set -uo pipefail
wine=$1 program=$2 expected=$3
shift 3

if ! "$wine" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /d user32.MessageBeep /f \
     </dev/null >/dev/null 2>&1; then
  echo "keys_transcript: could not set Wine's relay trace up" >&2
  exit 1
fi
output=$(WINEDEBUG=+relay "$wine" "$program" "$@" </dev/null 2>&1)
result=$?

transcript=$(printf '%s\n' "$output" | tr -d '\r' | awk '
  /^[0-9a-f]+:Call user32\.MessageBeep\(/ { print "beep"; next }
  /^tolk: silence$/ { print "speech silenced"; next }
  /^tolk: output ".*" interrupt [01]$/ {
    text = $0
    interrupt = substr(text, length(text))
    sub(/^tolk: output "/, "", text)
    sub(/" interrupt [01]$/, "", text)
    print (interrupt == "1" ? "speech (interrupting): " : "speech: ") text
    next
  }
  /^(\[|speech|  no |  REAPER ran|  key )/ { print }')

differences=$(printf '%s\n' "$transcript" | awk -v expected="$expected" '
  BEGIN { while ((getline line < expected) > 0) want[++wanted] = line }
  function at(line) { return substr(line, 2, index(line, " ms]") - 2) + 0 }
  function rest(line) { return substr(line, index(line, " ms]")) }
  {
    got = NR
    if (NR > wanted) { print "line " NR ": \"" $0 "\", expected nothing"; next }
    w = want[NR]
    if ($0 == w) next
    if ($0 ~ /^\[[0-9]+ ms\]/ && w ~ /^\[[0-9]+ ms\]/ && rest($0) == rest(w) && at($0) >= at(w))
      next
    print "line " NR ": \"" $0 "\", expected \"" w "\""
  }
  END { for (i = got + 1; i <= wanted; ++i) print "line " i ": nothing, expected \"" want[i] "\"" }')

printf '%s\n' "$transcript"
if [ "$result" -ne 0 ] || [ -n "$differences" ]; then
  echo "qev-sim's key transcript under Wine differs from Linux's (exit code $result):"
  printf '%s\n' "$differences"
  echo "--- qev-sim's output:"
  printf '%s\n' "$output" | grep -v '^[0-9a-f]*:\(Call\|Ret\|trace\|Starting\) '
  exit 1
fi
