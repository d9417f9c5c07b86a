#!/usr/bin/env bash
# Runs every fuzz target of a build for a bounded time each, seeded from fuzz/corpus/<target>.
# A crash fails the run and leaves the crashing input in the build folder.
#   scripts/run-fuzz.sh BUILD [SECONDS]
# SECONDS is each target's time (default 20). With FUZZ_TOTAL_SECONDS set instead, the whole run
# takes about that long: the time is shared among the targets over the processors (at least 2 s
# each), so that a run on a small machine is as long as on a large one, and a large one fuzzes more.
set -euo pipefail
build=${1:?build folder}
seconds=${2:-20}
# A fixed seed keeps CI's runs alike from one submission to the next; set FUZZ_SEED=0 for a fresh
# one (libFuzzer then picks it from the clock) when hunting locally.
seed=${FUZZ_SEED:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
# The leaks of outside libraries that the tests pass over (fontconfig's configuration, loaded once
# when a window first draws text) are passed over here too.
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# Targets that open a room of the tests' packages find them as the tests do.
export QEV_SOURCE_DIR="$root"
# Each target is a link, named after it, to its folder's fuzz program (cmake/QevHelpers.cmake).
mapfile -t targets < <(find "$build/fuzz" -maxdepth 1 -name 'fuzz_*' -xtype f -executable 2>/dev/null | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets built"
  exit 0
fi
# Fuzzed scripts can reach file, folder and network functions with any argument, so every target
# runs in its own mount and network namespace: the whole file system read-only except the
# target's work folder (also its TMPDIR), and no network.
sandbox_flags=(-m -n)
[ "$(id -u)" -eq 0 ] || sandbox_flags=(-r -m -n)
if ! unshare "${sandbox_flags[@]}" true 2>/dev/null; then
  echo "fuzz: cannot make a sandbox here (needs root or user namespaces); not fuzzing"
  exit 1
fi
sandboxed() {
  local writable=$1
  shift
  unshare "${sandbox_flags[@]}" sh -c 'mount --make-rprivate / && mount --bind "$0" "$0" &&
    mount -o remount,bind,ro / && exec "$@"' "$writable" "$@"
}

# Each target runs for a fixed time whatever the machine does, so they run side by side, one per
# processor (FUZZ_JOBS), and the results are printed in order once all have ended.
jobs=${FUZZ_JOBS:-$(nproc)}
if [ -n "${FUZZ_TOTAL_SECONDS:-}" ]; then
  seconds=$(( (FUZZ_TOTAL_SECONDS * jobs + ${#targets[@]} - 1) / ${#targets[@]} ))
  [ "$seconds" -ge 2 ] || seconds=2
fi
run_one() {
  local t=$1 name work seeds=()
  name=$(basename "$t")
  work="$build/fuzz-work/$name"
  mkdir -p "$work/corpus"
  work=$(cd "$work" && pwd)
  mkdir -p "$work/tmp"
  rm -f "$work/status"
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  if TMPDIR="$work/tmp" sandboxed "$work" "$t" -seed="$seed" -max_total_time="$seconds" \
       -rss_limit_mb=2048 -artifact_prefix="$work/" "$work/corpus" "${seeds[@]}" \
       >"$work/log.txt" 2>&1; then
    echo ok >"$work/status"
  else
    echo failed >"$work/status"
  fi
}

echo "fuzz: ${#targets[@]} targets, ${seconds}s each, $jobs at a time"
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
wait

failed=0
for t in "${targets[@]}"; do
  name=$(basename "$t")
  work="$build/fuzz-work/$name"
  echo "== $name"
  if [ "$(cat "$work/status" 2>/dev/null)" != ok ]; then
    echo "FAILED: $name (see $work/log.txt)"
    tail -n 30 "$work/log.txt"
    failed=$((failed + 1))
  else
    grep -E '^#[0-9]+.*DONE' "$work/log.txt" | tail -n 1 || true
  fi
done
echo "fuzz: ${#targets[@]} targets, $failed failed"
[ "$failed" -eq 0 ]
