#!/usr/bin/env bash
# Frame cost of the instrument plus the lanes in the real web view (needs the
# built page driver):  bash bench/draw/run.sh [DEMO]
# Busiest moment of the demo (both hands sounding, presses ahead), labels
# "note", a 1920x1080 CSS-pixel canvas at device scale 1 and 2, 600 frames.
# "frameBackdropKept" is the same frame with the lanes' tint and edge lines
# kept in the background picture (LanesRenderer.drawBackdrop) instead of
# blended every frame: the frame the stage draws, so the targets are judged on it.
# Prints the figures as JSON; exit status 1 when a target is missed
# (scale 1: median <= 3 ms, p95 <= 6 ms; scale 2: median <= 8 ms).
set -euo pipefail
. "$(dirname "$0")/../lib/prelude.sh" draw-bench
driver="$root/build/tests/brevino-page-driver"
demo="${1:-button-accordion-demo}"
(cd "$root" && node tests/e2e/audio/bundle.mjs bench/draw/page.ts BrevinoDrawBench "$work/bench.js")
{ cat "$work/bench.js"; echo "return await BrevinoDrawBench.run({ demo: $(printf '%s' "$demo" | node -e 'process.stdout.write(JSON.stringify(require("fs").readFileSync(0, "utf8")))') });"; } >"$work/run.js"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
out="$(HOME="$work" FONTCONFIG_FILE="$root/tests/e2e/fonts/fonts.conf" LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$driver" --script-timeout 300 "$work/run.js" 2>"$work/stderr")" || { tail -n 20 "$work/stderr" >&2; echo "$out"; exit 1; }
echo "$out"
# Times are per frame with the page's 1 ms timer; "mean" is the finer figure.
# A busy machine shows in them: the load average before and after the run.
echo "load average: $load_before -> $(cut -d' ' -f1-3 /proc/loadavg)" >&2
node -e '
const r = JSON.parse(process.argv[1]);
const at = (s) => r.results.find((x) => x.scale === s).frameBackdropKept;
const ok = at(1).median <= 3 && at(1).p95 <= 6 && at(2).median <= 8;
process.exit(ok ? 0 : 1);
' "$out"
