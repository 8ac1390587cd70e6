# Pixels of the instrument drawn in the web view: a lit button shows its
# finger colour, unlit black keys stay on top of a lit white key, a button
# without a sound is drawn at 30 % opacity, and switching the left-hand mode
# back and forth builds the left board picture at most twice, and a video frame composed
# with its still parts kept in the background picture has the same pixels as one drawn
# step by step.
set -euo pipefail
root="$(cd "$E2E_DIR/../.." && pwd)"
(cd "$root" && node tests/e2e/audio/bundle.mjs tests/e2e/draw/page.ts BrevinoDrawTest "$CASE_TMP/draw.js")
failed=0
for check in litButtonColour blackKeyOnTop silentButtonFaded modeToggleCache stageLayersSame; do
  { cat "$CASE_TMP/draw.js"; echo "return await BrevinoDrawTest.$check();"; } >"$CASE_TMP/$check.js"
  out="$("$DRIVER" --script-timeout 60 "$CASE_TMP/$check.js" 2>"$CASE_TMP/$check.log")" || true
  if [ "$out" = "true" ]; then echo "ok $check"; else echo "FAILED $check: ${out:0:1500}"; tail -n 5 "$CASE_TMP/$check.log"; failed=1; fi
done
exit "$failed"
