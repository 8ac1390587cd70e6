#!/usr/bin/env bash
# Composing video frames alone, as the recording worker does (bench/record/compose.ts): the
# busiest demo's frames (BREVINO_COMPOSE_DEMO names another) on a read-back Full HD canvas, ROUNDS rounds of FRAMES frames each.
#   bash bench/record/compose.sh [ROUNDS FRAMES] [OTHER-CHECKOUT]
# Prints the mean milliseconds a frame takes to compose and to become a VideoFrame, per round
# and their medians. With another checkout, its stage code runs in the same page in
# alternate rounds, and the ratio of this checkout's time to its is printed too: the
# machine's pace drifts a lot within a minute, so compare within one run.
# Pinned to two processors: taskset -c 0,1 bash ...
set -euo pipefail
. "$(dirname "$0")/../lib/prelude.sh" record-compose
rounds="${1:-20}" frames="${2:-60}" other="${3:-}"
# The demo with the most presses.
demo="${BREVINO_COMPOSE_DEMO:-button-accordion-demo}"
(cd "$root" && node tests/e2e/audio/bundle.mjs bench/record/compose.ts BrevinoComposeThis "$work/this.js")
libs="['this', BrevinoComposeThis]"
if [ -n "$other" ]; then
  cp "$root/bench/record/compose.ts" "$other/bench/record/compose.ts"
  (cd "$other" && node "$root/tests/e2e/audio/bundle.mjs" bench/record/compose.ts BrevinoComposeOther "$work/other.js")
  libs="$libs, ['other', BrevinoComposeOther]"
fi
font="$(cd "$root/dist/assets" && ls Leland-*.otf | head -n 1)"
{
  cat "$work/this.js" "$work/other.js" 2>/dev/null || cat "$work/this.js"
  cat <<JS
const bytes = await (await fetch('./demo/$demo.brevpack')).arrayBuffer();
const font = new URL('./assets/$font', location.href).href;
const libs = [$libs];
const got = Object.fromEntries(libs.map(([n]) => [n, { compose: [], picture: [] }]));
for (let i = 0; i < $rounds; i++) {
  for (const [name, lib] of i % 2 ? [...libs].reverse() : libs) {
    const r = await lib.profile(bytes, $frames, font);
    got[name].compose.push(r.composeMs);
    got[name].picture.push(r.pictureMs);
  }
}
const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
const out = {};
for (const [name] of libs) out[name] = { composeMs: median(got[name].compose), pictureMs: median(got[name].picture), rounds: got[name] };
if (got.other) out.composeRatio = Math.round(median(got.this.compose.map((t, i) => t / got.other.compose[i])) * 1000) / 1000;
return JSON.stringify(out);
JS
} >"$work/run.js"
HOME="$work" FONTCONFIG_FILE="$root/tests/e2e/fonts/fonts.conf" LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 \
  xvfb-run -a -s "-screen 0 1920x1080x24" "$driver" --script-timeout 1200 "$work/run.js"
