#!/usr/bin/env bash
# Runs every benchmark program of a build, one after another, and prints their tables.
set -euo pipefail
build=${1:?build folder}
mapfile -t programs < <(find "$build/bench" -type f -executable -name 'bench_*' 2>/dev/null | sort)
here=$(cd "$(dirname "$0")/.." && pwd)
for p in "${programs[@]}"; do
  echo "== $(basename "$p")"
  # Programs that measure a real display get one of their own.
  case "$p" in
  *_display) "$here/tests/atspi/with_display.sh" "$p" --benchmark_min_time=0.2 ;;
  *) "$p" --benchmark_min_time=0.2 ;;
  esac
done
