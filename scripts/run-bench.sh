#!/usr/bin/env bash
# Runs every benchmark program of a build, one after another, and prints their tables.
set -euo pipefail
build=${1:?build folder}
mapfile -t programs < <(find "$build/bench" -type f -executable -name 'bench_*' 2>/dev/null | sort)
for p in "${programs[@]}"; do
  echo "== $(basename "$p")"
  "$p" --benchmark_min_time=0.2
done
