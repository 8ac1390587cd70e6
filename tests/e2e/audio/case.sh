# Sourced by the audio-*.sh cases: bundles checks.ts once per case and runs
# one of its checks in the page through the driver; the check prints true.
set -euo pipefail
root="$(cd "$E2E_DIR/../.." && pwd)"
bundle="$CASE_TMP/audio-checks.js"
(cd "$root" && node tests/e2e/audio/bundle.mjs tests/e2e/audio/checks.ts BrevinoAudioChecks "$bundle")

run_check() {
  local script="$CASE_TMP/check-$RANDOM.js" out
  { cat "$bundle"; echo "return await BrevinoAudioChecks.$1;"; } >"$script"
  out="$("$DRIVER" --script-timeout "${2:-60}" "$script" 2>"$CASE_TMP/driver.log")" || { echo "${out:0:2000}"; tail -n 20 "$CASE_TMP/driver.log"; return 1; }
  echo "${out:0:2000}"
  [ "$out" = "true" ]
}
