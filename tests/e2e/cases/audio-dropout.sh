# Every note reaches the sink while playing: the button-accordion demo, which has no
# rest anywhere (every press sounds until the next begins), is played to its end three
# times (about 68 s), recorded from the run's null sink. Each play must come out as one
# part, as long as the piece, with no stretch of exact silence of 20 ms or more inside it:
# such a stretch is sound that never reached the sound server.
set -euo pipefail
. "$E2E_DIR/lib/sink.sh"
trap sink_stop EXIT
profile="$CASE_TMP/profile"
mkdir -p "$profile"
plays=3

cat >"$CASE_TMP/store.js" <<'JS'
const stored = JSON.parse(localStorage.getItem('brevino.settings') || '{}');
localStorage.setItem('brevino.settings', JSON.stringify({ ...stored, countIn: false, metronome: false, silent: { R: false, L: false } }));
return true;
JS
cat >"$CASE_TMP/plays.js" <<JS
await chooseDemo('button-accordion-demo');
if (!(await until(() => \$('h1').textContent === 'Evening Waltz' && \$('footer.transport'), 20000))) return 'the demo did not open';
const play = () => \$('[data-action="play"]');
const playing = () => play().getAttribute('aria-label') === 'Pause';
const ends = [];
for (let i = 0; i < $plays; i++) {
  play().click();
  if (!(await until(playing, 20000, 10))) return { play: i, stuck: 'not playing' };
  // To the end of the piece, which stops by itself.
  if (!(await until(() => !playing(), 60000, 50))) return { play: i, stuck: 'did not end' };
  ends.push(Number(\$('.seek').max));
  await wait(2500);
}
return { duration: ends[0] };
JS

out="$("$DRIVER" --profile "$profile" "$CASE_TMP/store.js" 2>"$CASE_TMP/driver.log")"
[ "$out" = true ] || { echo "storing the settings: $out"; exit 1; }
sink_record "$CASE_TMP/sink.raw"
page="$("$DRIVER" --profile "$profile" --init-script "$E2E_DIR/lib/page.js" --script-timeout 280 "$CASE_TMP/plays.js" 2>>"$CASE_TMP/driver.log")"
sink_stop
echo "page: $page"
gaps="$(python3 "$E2E_DIR/lib/sink_gaps.py" "$CASE_TMP/sink.raw" --rate "$sink_rate" --min 0.02 --split 1.0)"
echo "sink: $gaps"
PAGE="$page" GAPS="$gaps" PLAYS="$plays" python3 - <<'PY'
import json, os, sys
page = json.loads(os.environ["PAGE"])
if not isinstance(page, dict) or "duration" not in page:
    sys.exit(1)
parts = json.loads(os.environ["GAPS"])["parts"]
duration = page["duration"]
checks = {
    "one part per play": len(parts) == int(os.environ["PLAYS"]),
    # the piece, its end tail and the last release; less only if sound went missing
    "each as long as the piece": all(duration - 0.3 <= p["part"][1] - p["part"][0] <= duration + 1.0 for p in parts),
    "no exact silence of 20 ms or more while playing": all(not p["silences"] for p in parts),
}
print(checks)
sys.exit(0 if all(checks.values()) else 1)
PY
