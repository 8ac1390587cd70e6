#!/usr/bin/env bash
# Builds the web application, then the native program that embeds it (build/app/brevino).
#   bash scripts/build.sh         everything: the program, the test suites, the page
#                                 driver and the benchmark programs (scripts/test.sh)
#   bash scripts/build.sh --app   the program alone, needing only what
#                                 `bash scripts/setup.sh` installs (scripts/run.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  "") extras=ON ;;
  --app) extras=OFF ;;
  *) echo "usage: bash scripts/build.sh [--app]" >&2; exit 64 ;;
esac
# The demo packages are generated from their sources (byte for byte as committed).
npx tsx tools/demos/build.ts >/dev/null
npm run --silent build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBREVINO_BUILD_TESTS=$extras -DBREVINO_BUILD_BENCH=$extras \
  -Wno-dev >/dev/null
cmake --build build -j"$(nproc)" -- --no-print-directory
