#!/usr/bin/env bash
# Stage frame benchmark in the real window (needs the built page driver):
#   bash bench/stage/run.sh [DEMO]
# The App plays the demo for 20 s in its 1280 x 800 window: animation-frame
# intervals, and the resident memory of all the program's processes after 20 s
# of playing. Then composeStage alone for 20 s at the App's stage size and at
# 1920 x 1080: its time per frame and the frame intervals.
# All of it twice: as the program starts by default (which turns WebKit's DMA-BUF
# renderer off) and with WEBKIT_DISABLE_DMABUF_RENDERER=0, a value the program keeps.
# Under Xvfb the two display paths pace frames very differently.
# Prints JSON; exit status 1 when a target is missed in the default run (no interval
# over 25 ms while the App plays at 1280 x 800; composeStage median <= 4 ms at both sizes).
set -euo pipefail
. "$(dirname "$0")/../lib/prelude.sh" stage-bench
demo="${1:-ode-to-joy}"
(cd "$root" && node tests/e2e/audio/bundle.mjs bench/stage/page.ts BrevinoStageBench "$work/bench.js")
{ cat "$work/bench.js"; echo "return await BrevinoStageBench.run({ demo: '$demo', seconds: 20, hold: 4 });"; } >"$work/run.js"

# Resident memory of a process and all its descendants, in MiB.
source "$root/bench/lib/tree-rss.sh"

cat >"$work/inner.sh" <<SH
set -euo pipefail
"$driver" --script-timeout 300 "$work/run.js" >"$work/out" 2>"$work/stderr" &
pid=\$!
# Page load, 3 s of idle frames and the demo's start take about 5 s; the App then
# plays for 20 s and holds 4 s more.
sleep 26
$(declare -f tree_rss)
tree_rss \$pid >"$work/rss"
wait \$pid
SH
# One run in the environment given as arguments (NAME=VALUE or -u NAME); prints its JSON.
measure() {
  HOME="$work" env "$@" FONTCONFIG_FILE="$root/tests/e2e/fonts/fonts.conf" LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inner.sh" || {
    tail -n 20 "$work/stderr" >&2; cat "$work/out"; return 1; }
  local rss procs
  read -r rss procs <"$work/rss"
  node -e '
const r = JSON.parse(process.argv[1]);
r.memory = { residentMiB: Number(process.argv[2]), processes: Number(process.argv[3]) };
console.log(JSON.stringify(r));
' "$(cat "$work/out")" "$rss" "$procs"
}
default_run="$(measure -u WEBKIT_DISABLE_DMABUF_RENDERER)"
dmabuf_run="$(measure WEBKIT_DISABLE_DMABUF_RENDERER=0)"
node -e '
const r = { default: JSON.parse(process.argv[1]), dmabufRenderer: JSON.parse(process.argv[2]) };
console.log(JSON.stringify(r, null, 1));
const d = r.default;
const ok = d.app.intervals.max <= 25 && d.composeStage.every((c) => c.compose.median <= 4);
process.exit(ok ? 0 : 1);
' "$default_run" "$dmabuf_run"
