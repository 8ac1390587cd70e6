# Zip bombs of each kind (in every document, sizes that lie, near the largest file
# read) chosen in the Open dialog of the real window are refused as damaged files;
# a 10 MB title and the crafted files of millions of values as files that could not
# be loaded; 1,000 arrangements and each file of crafted arrangements open the piece
# without them, the web process growing by at most 300 MB over what it held before
# the choice. The open piece stays on screen each time, a demo chosen right after a
# crafted file opens, and a demo still opens afterwards.
set -euo pipefail
root="$(cd "$E2E_DIR/../.." && pwd)"
(cd "$root" && node tests/e2e/audio/bundle.mjs tests/e2e/package/hostile.ts BrevinoHostile "$CASE_TMP/hostile.js")
{ cat "$CASE_TMP/hostile.js"; echo "return await BrevinoHostile.run();"; } >"$CASE_TMP/run.js"

"$DRIVER" --script-timeout 240 "$CASE_TMP/run.js" >"$CASE_TMP/out" 2>"$CASE_TMP/driver.log" &
driver=$!
# The web process's peak since the last sample, every 10 ms: its peak mark is read and
# then reset, so each line holds the peak of its own interval (ms since the epoch, kB).
(
  set +e
  while kill -0 "$driver" 2>/dev/null; do
    for p in $(pgrep -P "$driver"); do
      [ "$(cat "/proc/$p/comm" 2>/dev/null)" == "WebKitWebProces" ] || continue
      hwm="$(awk '/^VmHWM:/ {print $2}' "/proc/$p/status" 2>/dev/null)"
      echo 5 >"/proc/$p/clear_refs" 2>/dev/null
      [ -n "$hwm" ] && echo "$(( ${EPOCHREALTIME/./} / 1000 )) $hwm"
    done
    sleep 0.01
  done
) >"$CASE_TMP/memory" &
sampler=$!
status=0
wait "$driver" || status=$?
wait "$sampler" || true
out="$(cat "$CASE_TMP/out")"
[ "$status" -eq 0 ] || { echo "$out"; tail -n 5 "$CASE_TMP/driver.log"; exit 1; }
node -e '
const fs = require("fs");
const result = JSON.parse(process.argv[1]);
if (!Array.isArray(result?.spans)) { console.log(process.argv[1]); process.exit(1); }
const samples = fs.readFileSync(process.argv[2], "utf8").trim().split("\n").filter(Boolean).map((l) => l.split(" ").map(Number));
const boundMB = 300;
const grown = {};
for (const { label, from, to } of result.spans) {
  const before = samples.filter(([t]) => t < from).pop();
  const during = samples.filter(([t]) => t >= from && t <= to + 20).map(([, kb]) => kb);
  if (!before || during.length === 0) grown[label] = "no memory samples";
  else if ((Math.max(...during) - before[1]) / 1024 > boundMB) grown[label] = `${before[1] >> 10} MB before, ${Math.max(...during) >> 10} MB at its peak`;
}
if (Object.keys(grown).length > 0) { console.log(JSON.stringify(grown)); process.exit(1); }
' "$out" "$CASE_TMP/memory"
