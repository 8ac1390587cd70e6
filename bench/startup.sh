#!/usr/bin/env bash
# Start-up benchmark: process start -> the page's first animation frame for the product
# (bench harness on the product's factory) beside a bare WebKitGTK window loading the
# same static page from a custom scheme, in RUNS pairs (default 10) whose order
# alternates; prints the medians, their spread, the median of the pairs' ratios (the
# figure to judge on a loaded machine) and the median time of each start-up phase. Then
# the raw-body IPC throughput, and JSON arguments beside it at the largest message the
# shell takes. Needs a build (bash scripts/build.sh). Usage: bash bench/startup.sh [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${BREVINO_BENCH_INNER:-}" ]; then
  export BREVINO_BENCH_INNER=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"
fi
export FONTCONFIG_FILE="$root/tests/e2e/fonts/fonts.conf" LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
export HOME="$(mktemp -d /tmp/brevino-bench.XXXXXX)"
trap 'rm -rf "$HOME"' EXIT
b="$root/build/bench"
"$b/startup-runner" "$b/brevino-bench-app" "$b/bare-webkit" "$root/dist" "$root/build/app/brevino" "${1:-10}"
echo "raw-body IPC (page ArrayBuffer -> native command reading every byte):"
"$b/brevino-bench-app" --ipc 1,10,100
