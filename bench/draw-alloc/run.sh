#!/usr/bin/env bash
# What the stage's drawing allocates per frame, in Node (no build needed):
#   bash bench/draw-alloc/run.sh
# composeStage for 3000 frames (FRAMES=...) of each demo at 1280 x 700 with a
# 2D context that does nothing, the music font counted as loaded; bytes per
# frame from V8's sampling heap profiler, and the functions that allocate most.
# Prints JSON; exit status 1 when any demo allocates more than the target
# (TARGET_BYTES, 8192 bytes per frame by default: the figures move by a
# kilobyte or two from run to run with what the optimising compiler inlines).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
exec node --import tsx --import ./bench/draw-alloc/asset-urls.mjs bench/draw-alloc/alloc.ts
