#!/usr/bin/env bash
# Builds the web application, then the native program that embeds it.
set -euo pipefail
cd "$(dirname "$0")/.."
# The demo packages are generated from their sources (byte for byte as committed).
npx tsx tools/demos/build.ts >/dev/null
npm run --silent build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -Wno-dev >/dev/null
cmake --build build -j"$(nproc)" -- --no-print-directory
