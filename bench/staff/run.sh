#!/usr/bin/env bash
# drawStaff cost in the real web view (needs the built page driver):
#   bash bench/staff/run.sh [DEMO]
# 600 frames of a demo while playing, strip 1920 × 210, scale 1 and 2.
# Prints the figures as JSON; exit status 1 when a target at scale 1 is missed
# (median ≤ 2 ms, 95th percentile ≤ 4 ms).
set -euo pipefail
. "$(dirname "$0")/../lib/prelude.sh" staff-bench
demo="${1:-ode-to-joy}"
# The font's asset name as the build wrote it, for pages whose scripts do not name it yet.
font="$(basename "$(ls "${BREVINO_DIST_DIR:-$root/dist}"/assets/Leland-*.otf 2>/dev/null | head -n 1)" 2>/dev/null || true)"
(cd "$root" && node tests/e2e/audio/bundle.mjs tests/e2e/staff/harness.ts BrevinoStaff "$work/staff.js")
{ cat "$work/staff.js"; echo "BrevinoStaff.useFont('$font'); return await BrevinoStaff.bench('$demo');"; } >"$work/run.js"
out="$(HOME="$work" FONTCONFIG_FILE="$root/tests/e2e/fonts/fonts.conf" LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$driver" --script-timeout 300 "$work/run.js" 2>"$work/stderr")" \
  || { tail -n 20 "$work/stderr" >&2; echo "$out"; exit 1; }
echo "$out"
grep -q '"ok":true' <<<"$out"
