#!/usr/bin/env bash
# The page's longest stall, the time to the outcome and the web process's memory while
# it opens packages, in the real window (needs the built page driver):
#   bash bench/package-open/run.sh [LABEL]
# Opens, through the Open dialog's file input, the three demos, a file that is no
# archive, valid pieces of 5,000 presses and of as many as the reader takes, real pieces
# with many arrangements (a dense four-minute piece with 32 and 64, 10,000 presses with
# 8), and hostile packages (zip bombs in each document and near the largest file read,
# titles of 1 and 10 MB, 1,000 arrangements, 700,000 notes, a valid piece at every bound
# of the reader, the four crafted files of millions of values: a manifest of 21 M
# empty objects, of lists nested 32 M deep, a score of 32 M numbers, an instrument of
# 21 M empty texts, and the crafted arrangements: tens of lists of 1.1 M empty objects,
# empty lists or zeros, objects of 1.1 M distinct keys, most with a broken last item).
# With LABEL, only the hostile packages whose label holds it.
# For each: the longest gap between turns of a zero-delay timer chain
# from the choice until half a second after the outcome showed, the time until it showed,
# and the web process's peak resident memory from the choice until the outcome showed,
# also as the rise above what it held just before. Then, for each crafted file, a demo
# chosen right after it: the time until the demo shows. Prints JSON; exit status 1 when
# an outcome is wrong, a stall is over the target (100 ms) or a crafted file of millions
# of values takes more than 1 s to its outcome.
set -euo pipefail
. "$(dirname "$0")/../lib/prelude.sh" package-open-bench
(cd "$root" && node tests/e2e/audio/bundle.mjs bench/package-open/page.ts BrevinoPackageOpenBench "$work/bench.js")
only="${1+$(node -e 'console.log(JSON.stringify(process.argv[1]))' "$1")}"
{ cat "$work/bench.js"; echo "return await BrevinoPackageOpenBench.run(${only});"; } >"$work/run.js"

# The web process's peak since the last sample, every 10 ms: its peak mark is read and
# then reset (clear_refs 5), so each line holds the peak of its own interval.
sample_memory() {
  set +e  # processes come and go under it
  local web="" p parent line hwm
  for _ in $(seq 1 600); do
    for p in $(pgrep -x WebKitWebProces); do
      parent="$(awk '/^PPid:/{print $2}' "/proc/$p/status" 2>/dev/null)"
      if tr '\0' ' ' <"/proc/$parent/cmdline" 2>/dev/null | grep -qF "$work/run.js"; then web="$p"; fi
    done
    [ -n "$web" ] && break
    sleep 0.1
  done
  [ -n "$web" ] || return 0
  while [ -e "/proc/$web" ]; do
    hwm=""
    while read -r line; do
      case "$line" in VmHWM:*) hwm="${line#VmHWM:}" ;; esac
    done <"/proc/$web/status" 2>/dev/null || break
    echo 5 >"/proc/$web/clear_refs" 2>/dev/null || true
    echo "${EPOCHREALTIME/./} ${hwm% kB}"
    sleep 0.01
  done
}
sample_memory >"$work/memory" &
sampler=$!

out="$(HOME="$work" FONTCONFIG_FILE="$root/tests/e2e/fonts/fonts.conf" LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$driver" --script-timeout 1800 "$work/run.js" 2>"$work/stderr")" \
  || { tail -n 20 "$work/stderr" >&2; echo "$out"; kill "$sampler" 2>/dev/null; exit 1; }
wait "$sampler" || true
# Each open's peak from the samples of its own span (microseconds since the epoch, kB).
node -e '
const fs = require("fs");
const result = JSON.parse(process.argv[1]);
const samples = fs.readFileSync(process.argv[2], "utf8").trim().split("\n").filter(Boolean).map((l) => l.trim().split(/\s+/).map(Number))
  // A line whose read of the status found no peak holds no figure.
  .filter((s) => s.length === 2 && Number.isFinite(s[1]));
const mb = (kb) => Math.round(kb / 1024);
for (const list of [result.normal, result.real, result.hostile]) {
  for (const o of list) {
    const before = samples.filter(([t]) => t / 1000 < o.from).pop();
    const during = samples.filter(([t]) => t / 1000 >= o.from && t / 1000 <= o.to + 20).map(([, kb]) => kb);
    o.peakMB = during.length ? mb(Math.max(...during)) : null;
    o.aboveIdleMB = during.length && before ? mb(Math.max(...during) - before[1]) : null;
    delete o.from;
    delete o.to;
  }
}
console.log(JSON.stringify(result, null, 1));
' "$out" "$work/memory"
grep -q '"ok":true' <<<"$out"
