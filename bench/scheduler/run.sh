#!/usr/bin/env bash
# Scheduler pass cost in the real web view (needs the built page driver):
#   bash bench/scheduler/run.sh
# Prints the figures as JSON; exit status 1 when a target is missed.
set -euo pipefail
. "$(dirname "$0")/../lib/prelude.sh" scheduler-bench
driver="$root/build/tests/brevino-page-driver"
(cd "$root" && node tests/e2e/audio/bundle.mjs bench/scheduler/page.ts BrevinoSchedulerBench "$work/bench.js")
{ cat "$work/bench.js"; echo "return await BrevinoSchedulerBench.run();"; } >"$work/run.js"
out="$(HOME="$work" FONTCONFIG_FILE="$root/tests/e2e/fonts/fonts.conf" LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 xvfb-run -a "$driver" --script-timeout 300 "$work/run.js" 2>"$work/stderr")" \
  || { tail -n 20 "$work/stderr" >&2; echo "$out"; exit 1; }
echo "$out"
grep -q '"ok":true' <<<"$out"
