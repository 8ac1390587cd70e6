#!/usr/bin/env bash
# Memory soak in the real window (needs the built page driver):
#   bash bench/soak/run.sh [MINUTES]
# The busiest demo (by presses) plays on an A–B loop of bars 2–4, set with the L key,
# for MINUTES (default 30). Every 10 s the resident memory of each program process
# (the application, WebKitWebProcess, WebKitNetworkProcess; from /proc) is printed as
# one JSON line; the page's own counts (elements, canvases, audio nodes, automation
# events, listeners, timers) follow as JSON lines, then a summary.
# Exit status 1 when, after the first two minutes, the web process grows by more than 20 MB.
# The web process's memory saws up and down with its collector (a cycle of one to three
# minutes), so growth is measured between floors: the lowest sample of minutes 2-5 and of
# the last three minutes. The peaks' growth is printed beside it.
set -euo pipefail
. "$(dirname "$0")/../lib/prelude.sh" soak-bench
minutes="${1:-30}"
[[ "$minutes" =~ ^[0-9]+$ ]] && ((minutes >= 5)) || { echo "MINUTES must be a whole number, 5 or more" >&2; exit 64; }
every=10
(cd "$root" && node tests/e2e/audio/bundle.mjs bench/soak/page.ts BrevinoSoakBench "$work/bench.js" &&
  node tests/e2e/audio/bundle.mjs bench/soak/probe.ts BrevinoSoakProbe "$work/probe.js")
{ cat "$work/bench.js"; echo "return await BrevinoSoakBench.run({ minutes: $minutes, every: $every });"; } >"$work/run.js"

# One JSON line: seconds since the start and each program process's resident MiB, by name.
sample() {
  local t="$1" app="$2" pids=("$2") i=0 kids line
  while ((i < ${#pids[@]})); do
    kids="$(ps -o pid= --ppid "${pids[$i]}" 2>/dev/null || true)"
    for k in $kids; do pids+=("$k"); done
    i=$((i + 1))
  done
  line="{\"t\":$t"
  for p in "${pids[@]}"; do
    local name kb
    name="$(cat "/proc/$p/comm" 2>/dev/null || true)"
    kb="$(awk '/^VmRSS:/ {print $2}' "/proc/$p/status" 2>/dev/null || true)"
    [ -n "$name" ] && [ -n "$kb" ] || continue
    [ "$p" = "$app" ] && name=app
    case "$name" in app | WebKitWebProces* | WebKitNetworkP*) ;; *) continue ;; esac
    name="${name/WebKitWebProces*/web}"
    name="${name/WebKitNetworkP*/network}"
    line+=",\"$name\":$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')"
  done
  echo "$line}"
}

cat >"$work/inner.sh" <<SH
set -euo pipefail
"$driver" --script-timeout $((minutes * 60 + 180)) --init-script "$work/probe.js" "$work/run.js" >"$work/out" 2>"$work/stderr" &
pid=\$!
$(declare -f sample)
start=\$(date +%s)
while kill -0 \$pid 2>/dev/null; do
  sample \$((\$(date +%s) - start)) \$pid | tee -a "$work/curve"
  sleep $every
done
wait \$pid
SH
HOME="$work" FONTCONFIG_FILE="$root/tests/e2e/fonts/fonts.conf" LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 \
  xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inner.sh" || { tail -n 20 "$work/stderr" >&2; cat "$work/out"; exit 1; }
node -e '
const fs = require("fs");
const [curveFile, outFile, minutes] = process.argv.slice(1);
const curve = fs.readFileSync(curveFile, "utf8").trim().split("\n").map((l) => JSON.parse(l)).filter((s) => s.web);
const page = JSON.parse(fs.readFileSync(outFile, "utf8").trim().split("\n").pop());
for (const s of page.samples ?? []) console.log(JSON.stringify({ page: s }));
// The web process memory saws up and down with its collector: each end of the soak is
// taken as the lowest (and the highest) sample of three minutes, from minute 2 and at the end.
const inWindow = (from, to) => curve.filter((s) => s.t >= from && s.t < to).map((s) => s.web);
const floor = (from, to) => Math.min(...inWindow(from, to));
const peak = (from, to) => Math.max(...inWindow(from, to));
const span = 180;
const last = curve[curve.length - 1];
const end = last ? last.t : 0;
const at = (m) => curve.find((s) => s.t >= m * 60) ?? last;
const points = [2, 5, 10, 20, 30].filter((m) => m <= Number(minutes)).map((m) => ({ minute: m, ...at(m) }));
const tenth = (v) => Math.round(v * 10) / 10;
const growth = tenth(floor(end - span, end + 1) - floor(120, 120 + span));
const peakGrowth = tenth(peak(end - span, end + 1) - peak(120, 120 + span));
const summary = { demo: page.demo, presses: page.presses, loop: page.loop, restarts: page.restarts, error: page.error,
  minutes: Number(minutes), points, webFloorGrowthAfter2MinMiB: growth, webPeakGrowthAfter2MinMiB: peakGrowth, targetMiB: 20, ok: Number.isFinite(growth) && growth <= 20 && !page.error };
console.log(JSON.stringify({ summary }));
process.exit(summary.ok ? 0 : 1);
' "$work/curve" "$work/out" "$minutes"
