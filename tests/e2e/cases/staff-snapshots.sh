# The staff of each demo in the real web view, with and without the music
# font, against the reference snapshots in tests/e2e/staff/ref/ (write new
# ones with BREVINO_UPDATE_STAFF_REFS=1 after reading them as a musician).
set -euo pipefail
root="$(cd "$E2E_DIR/../.." && pwd)"
# The font's asset name as the build wrote it, for pages whose scripts do not name it yet.
font="$(basename "$(ls "${BREVINO_DIST_DIR:-$root/dist}"/assets/Leland-*.otf 2>/dev/null | head -n 1)" 2>/dev/null || true)"
bundle="$CASE_TMP/staff.js"
(cd "$root" && node tests/e2e/audio/bundle.mjs tests/e2e/staff/harness.ts BrevinoStaff "$bundle")
refs="$E2E_DIR/staff/ref"
. "$E2E_DIR/lib/reference.sh"
status=0
for demo in ode-to-joy button-accordion-demo piano-accordion-demo; do
  for withfont in true false; do
    name="$demo-$([ "$withfont" = true ] && echo font || echo nofont)"
    script="$CASE_TMP/$name.js"
    { cat "$bundle"; echo "BrevinoStaff.useFont('$font'); return await BrevinoStaff.snapshot('$demo', $withfont);"; } >"$script"
    out="$("$DRIVER" --snapshot "$CASE_TMP/$name.png" "$script" 2>"$CASE_TMP/$name.log")" || { echo "$name: $out"; tail -n 5 "$CASE_TMP/$name.log"; status=1; continue; }
    grep -q "\"ready\":$withfont" <<<"$out" || { echo "$name: font readiness not $withfont: $out"; status=1; continue; }
    against_reference "$CASE_TMP/$name.png" "$refs/$name.png" "${BREVINO_UPDATE_STAFF_REFS:-}" || status=1
  done
done
# Every kind of mark, in a made-up passage.
script="$CASE_TMP/marks.js"
{ cat "$bundle"; echo "BrevinoStaff.useFont('$font'); return await BrevinoStaff.marks();"; } >"$script"
if ! out="$("$DRIVER" --snapshot "$CASE_TMP/marks.png" "$script" 2>"$CASE_TMP/marks.log")" || ! grep -q '"ready":true' <<<"$out"; then
  echo "marks: $out"; status=1
else
  against_reference "$CASE_TMP/marks.png" "$refs/marks.png" "${BREVINO_UPDATE_STAFF_REFS:-}" || status=1
fi
exit $status
