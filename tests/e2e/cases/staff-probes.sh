# A sounding notehead takes its finger colour, past notes are dimmed and coming
# ones drawn in ink, read back from a staff drawn in the real web view.
set -euo pipefail
root="$(cd "$E2E_DIR/../.." && pwd)"
# The font's asset name as the build wrote it, for pages whose scripts do not name it yet.
font="$(basename "$(ls "${BREVINO_DIST_DIR:-$root/dist}"/assets/Leland-*.otf 2>/dev/null | head -n 1)" 2>/dev/null || true)"
bundle="$CASE_TMP/staff.js"
(cd "$root" && node tests/e2e/audio/bundle.mjs tests/e2e/staff/harness.ts BrevinoStaff "$bundle")
status=0
for demo in ode-to-joy button-accordion-demo piano-accordion-demo; do
  script="$CASE_TMP/$demo.js"
  { cat "$bundle"; echo "BrevinoStaff.useFont('$font'); return await BrevinoStaff.probes('$demo');"; } >"$script"
  out="$("$DRIVER" "$script" 2>"$CASE_TMP/$demo.log")" || status=1
  [ "$out" = "true" ] || { echo "$demo: ${out:0:500}"; status=1; }
done
exit $status
