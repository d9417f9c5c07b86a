#!/usr/bin/env bash
# The community client opened from REAPER under Wine, as tests/e2e/client_start_test.cpp shows it
# on Linux: the Windows qev-sim runs the extension with the client's library in REAPER's program
# folder, and its report must hold the Linux test's points in their order (the nested start
# leaves the client's window in front; REAPER's window is shown once, when the first start returns
# after the close):
#   client_start.sh WINE QEV_SIM_EXE RESOURCES PROGRAM_FOLDER CLIENT_DLL TOLK_DLL QEV_SIM_ARGUMENTS...
# RESOURCES is emptied of what an earlier run left but for its languages and algorithms; the
# client's library and the stand-in Tolk are put in PROGRAM_FOLDER, REAPER's program folder.
# What differs on Windows is put in the Linux form first:
# - the stand-in Tolk prints `tolk: output "text" interrupt 1` where Linux prints
#   "speech (interrupting): text";
# - REAPER's main window is on screen here, so a show of it changes nothing the program could
#   see: Wine's relay trace of ShowWindow shows each call. qev-sim's own first call (show without
#   activating) names the window; each later show of it (command 5) is "REAPER's main window
#   shown";
# - the keyboard focus is in the focused control's own window inside the client's window (the
#   sign-in screen's phone edit, whose text is "+"), where a screen reader reads it; Linux's
#   simulated window system knows the client's window only, which is named by its caption.
set -uo pipefail
wine=$1 program=$2 resources=$3 folder=$4 client=$5 tolk=$6
shift 6
log=$resources/Qev/logs/qev.log

for entry in "$resources"/Qev/*; do
  case ${entry##*/} in languages | algorithms) ;; *) rm -rf "$entry" ;; esac
done
rm -rf "$folder"
mkdir -p "$folder"
cp "$client" "$tolk" "$folder"/

if ! "$wine" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /d user32.ShowWindow /f \
     </dev/null >/dev/null 2>&1; then
  echo "client_start: could not set Wine's relay trace up" >&2
  exit 1
fi
output=$(WINEDEBUG=+relay "$wine" "$program" "$@" --resource-path "Z:$resources" \
         --exe-path "Z:$folder" </dev/null 2>&1)
result=$?

report=$(printf '%s\n' "$output" | tr -d '\r' | awk '
  /^[0-9a-f]+:Call user32\.ShowWindow\(/ {
    split(substr($0, index($0, "(") + 1), args, /[,)]/)
    if (main == "" && args[2] + 0 == 4) { main = args[1]; next }
    if (args[1] == main && args[2] + 0 == 5) print "  REAPER'"'"'s main window shown"
    next
  }
  /^[0-9a-f]+:(Call|Ret|trace|Starting) / { next }
  /^  key [^ ]+ pressed in "\+"$/ { sub(/"\+"$/, "\"qevAr offline\""); print; next }
  /^tolk: output ".*" interrupt 1$/ {
    text = $0
    sub(/^tolk: output "/, "", text)
    sub(/" interrupt 1$/, "", text)
    print "speech (interrupting): " text
    next
  }
  { print }')

failures=$(printf '%s\n' "$report" | awk '
  BEGIN {
    n = split("key F5 in \"trackview\"|" \
              "  key 0x75 pressed in \"qevAr offline\"|speech (interrupting): off qev enabled|" \
              "  key 0x75 pressed in \"qevAr offline\"|speech (interrupting): on qev enabled|" \
              "  key 0x74 pressed in \"qevAr offline\"|" \
              "  the window in front \"qevAr offline\" closed|  REAPER'"'"'s main window shown|" \
              "ReaperPluginEntry(instance, null) = 1: unloaded", want, "|")
    next_point = 1
  }
  next_point <= n && index($0, want[next_point]) > 0 { ++next_point }
  $0 == "  REAPER'"'"'s main window shown" { ++shows }
  match($0, /threads: [0-9]+ before loading, [0-9]+ after unloading/) {
    split($0, words, " ")
    if (words[2] != words[5]) print "threads left after the unload: " $0
    threads = 1
  }
  END {
    if (next_point <= n) print "missing, in this order: \"" want[next_point] "\""
    if (shows != 1) print "REAPER'"'"'s main window shown " shows + 0 " times, expected once"
    if (!threads) print "no count of the threads"
  }')
for forbidden in "still running" "not initialized"; do
  if [ -f "$log" ] && grep -q "$forbidden" "$log"; then
    failures+=$'\n'"the client's log says \"$forbidden\": $(cat "$log")"
  fi
done

printf '%s\n' "$report"
if [ "$result" -ne 0 ] || [ -n "$failures" ]; then
  echo "the client's start under Wine differs from Linux's (exit code $result):"
  printf '%s\n' "$failures"
  exit 1
fi
