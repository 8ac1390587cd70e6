# The built-in instruments drawn in the web view (both views, labels "note"
# and "finger", lit, coming and duplicate buttons, zoomed parts) match the
# pictures in tests/e2e/reference within a small tolerance. A picture that
# differs is written to $CASE_TMP/differs/ to be looked at; new references
# are made with tests/e2e/draw/pictures.sh.
set -euo pipefail
root="$(cd "$E2E_DIR/../.." && pwd)"
(cd "$root" && node tests/e2e/audio/bundle.mjs tests/e2e/draw/page.ts BrevinoDrawTest "$CASE_TMP/draw.js")
{
  cat "$CASE_TMP/draw.js"
  node "$E2E_DIR/draw/tool.mjs" refs "$E2E_DIR/reference"
  echo 'return await BrevinoDrawTest.snapshots(refs);'
} >"$CASE_TMP/run.js"
"$DRIVER" --script-timeout 120 "$CASE_TMP/run.js" >"$CASE_TMP/out.json" 2>"$CASE_TMP/driver.log" || true
node "$E2E_DIR/draw/tool.mjs" save "$CASE_TMP/out.json" "$CASE_TMP/differs" || { tail -n 5 "$CASE_TMP/driver.log"; exit 1; }
