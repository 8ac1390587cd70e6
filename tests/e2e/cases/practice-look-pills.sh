# The status pills at the smallest window, 720 × 480, in all twelve languages, and at
# 1280 × 800 and full HD in the languages with the longest texts: with a loop waiting for
# its end, both register pills and the mode pill, no pill lies over another, runs out of
# the window or reaches into the drawing of the instrument.
set -uo pipefail
status=0
pills() {
  local name=$1 frames=$2 size=${3:-}
  local script="$CASE_TMP/$name.js" out
  { echo "const PILLS = $frames;"; cat "$E2E_DIR/practice/pills.js"; } >"$script"
  out="$("$DRIVER" ${size:+--window-size "$size"} --script-timeout 280 --init-script "$E2E_DIR/lib/page.js" --init-script "$E2E_DIR/practice/frame.js" \
    --snapshot "$CASE_TMP/$name.png" "$script" 2>"$CASE_TMP/$name.log")" || { echo "$name: $out"; status=1; return; }
  [ "$out" = true ] || { echo "$name: $out"; status=1; }
}
smallest="$(for lang in uk en pl de fr it es pt-BR sl sr cs fi; do printf "{lang:'%s',width:720,height:480}," "$lang"; done)"
pills smallest "[$smallest{lang:'fr',width:1280,height:800},{lang:'pt-BR',width:1280,height:800}]"
pills full-hd "[{lang:'fr',width:1920,height:1080},{lang:'it',width:1920,height:1080}]" 1920x1080
exit $status
