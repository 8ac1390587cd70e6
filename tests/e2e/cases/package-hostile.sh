# Zip bombs of each kind (in every document, sizes that lie, near the largest file
# read) chosen in the Open dialog of the real window are refused as damaged files;
# a 10 MB title and the crafted files of millions of values as files that could not
# be loaded; 1,000 arrangements open the piece without them. The open piece stays on
# screen each time, a demo chosen right after a crafted file opens, and a demo still
# opens afterwards.
set -euo pipefail
root="$(cd "$E2E_DIR/../.." && pwd)"
(cd "$root" && node tests/e2e/audio/bundle.mjs tests/e2e/package/hostile.ts BrevinoHostile "$CASE_TMP/hostile.js")
{ cat "$CASE_TMP/hostile.js"; echo "return await BrevinoHostile.run();"; } >"$CASE_TMP/run.js"
out="$("$DRIVER" --script-timeout 240 "$CASE_TMP/run.js" 2>"$CASE_TMP/driver.log")" || { echo "$out"; tail -n 5 "$CASE_TMP/driver.log"; exit 1; }
[ "$out" = "true" ] || { echo "$out"; exit 1; }
