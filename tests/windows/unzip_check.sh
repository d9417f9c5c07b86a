#!/usr/bin/env bash
# The project's unpacker from the Windows build, under Wine, against archives whose entry names
# lead out of the folder on Windows (a drive anywhere in the name, a device or network path,
# ".."): every one is refused, and no file of the planted name is anywhere on the Wine prefix's
# drive C: nor in the test's folder. An archive whose entries' temporary names meet unpacks whole.
#   unzip_check.sh <wine> <unzip_probe.exe>
set -euo pipefail
wine=$1
program=$2
: "${WINEPREFIX:?the Wine prefix the tests run in}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
marker="qev_planted_$$_$RANDOM"

python3 - "$work" "$marker" <<'PY'
import sys, zipfile
work, marker = sys.argv[1], sys.argv[2]
names = [
    f"x/C:/{marker}", f"x/C:{marker}", f"x\\C:\\{marker}", f"x/c:/users/{marker}",
    f"C:{marker}", f"C:/{marker}", f"\\\\?\\C:\\{marker}", f"//?/C:/{marker}",
    f"\\\\.\\C:\\{marker}", f"x/../../{marker}", f"/{marker}/../../x", f"x/{marker}:stream",
]
for i, name in enumerate(names):
    with zipfile.ZipFile(f"{work}/hostile{i}.zip", "w") as z:
        z.writestr("good.txt", "fine")
        z.writestr(zipfile.ZipInfo(name), "planted")
with zipfile.ZipFile(f"{work}/benign.zip", "w") as z:
    z.writestr("docs/read.txt", "read")
    z.writestr("a.txt.part", "first")
    z.writestr("a.txt", "second")
PY

archives=("Z:$work/benign.zip")
for archive in "$work"/hostile*.zip; do
  archives+=("Z:$archive")
done
cd "$work"
out=$("$wine" "$program" "Z:$work/out" "${archives[@]}" 2>&1)
out=${out//$'\r'/}
echo "$out"
status=0
for mode in refuse-rooted rooted-below; do
  grep -qx "unpacked Z:$work/benign.zip $mode" <<<"$out" ||
    { echo "FAIL: the benign archive was not unpacked ($mode)"; status=1; }
  for file in "docs/read.txt:read" "a.txt.part:first" "a.txt:second"; do
    got=$(cat "$work/out/benign-$mode/${file%%:*}" 2>/dev/null || echo "<missing>")
    [ "$got" = "${file#*:}" ] ||
      { echo "FAIL: benign-$mode/${file%%:*} holds \"$got\""; status=1; }
  done
done
hostile=$(ls "$work"/hostile*.zip | wc -l)
refused=$(grep -c "^refused Z:$work/hostile" <<<"$out" || true)
[ "$refused" -eq $((hostile * 2)) ] ||
  { echo "FAIL: $refused of $((hostile * 2)) hostile unpackings refused"; status=1; }
# find never follows the links of the prefix's user folders into the home folder.
planted=$(find "$WINEPREFIX/drive_c" "$work" -name "*$marker*" 2>/dev/null || true)
if [ -n "$planted" ]; then
  echo "FAIL: files planted outside the folder:"
  echo "$planted"
  status=1
fi
exit $status
