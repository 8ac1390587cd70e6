# A demo played in the real window reaches the run's sound server: recorded from the
# null sink's monitor, it is silent until Play and then sounds for about as long as
# the page says it played (plus the last notes' release), in one stretch.
set -euo pipefail
. "$E2E_DIR/lib/sink.sh"
trap sink_stop EXIT
cat >"$CASE_TMP/play.js" <<'JS'
await chooseDemo('ode-to-joy');
const opened = await until(() => $('h1').textContent === 'Ode to Joy' && $('footer.transport'), 20000);
// Nothing sounds before Play: a second of the open page is recorded first.
await wait(1000);
const play = $('[data-action="play"]');
play.click();
const playing = await until(() => play.getAttribute('aria-label') === 'Pause', 10000);
const moved = await until(() => Number($('.seek').value) >= 2.5, 30000);
play.click();
const played = Number($('.seek').value);
// The release of the last notes, then silence.
await wait(2500);
return { opened, playing, moved, played };
JS
sink_record "$CASE_TMP/sink.raw"
page="$("$DRIVER" --init-script "$E2E_DIR/lib/page.js" --script-timeout 90 "$CASE_TMP/play.js" 2>"$CASE_TMP/driver.log")"
sink_stop
level="$(sink_level "$CASE_TMP/sink.raw")"
echo "page: $page"
echo "sink: $level"
PAGE="$page" LEVEL="$level" python3 - <<'PY'
import json, os, sys
page = json.loads(os.environ["PAGE"])
level = json.loads(os.environ["LEVEL"])
checks = {"page": page["opened"] and page["playing"] and page["moved"]}
stretches = level["stretches"]
checks["one stretch"] = len(stretches) == 1
if stretches:
    start, end = stretches[0]
    span = end - start
    # The page loads and waits a second before Play: the recording starts silent.
    checks["silent before play"] = start >= 1.0
    # Audio-clock seconds played, then at most the release and what the server buffers.
    checks["length"] = page["played"] - 0.3 <= span <= page["played"] + 2.5
    checks["silent after"] = level["seconds"] - end >= 0.5
checks["loud"] = level["peakDb"] is not None and level["peakDb"] > -30
print(checks)
sys.exit(0 if all(checks.values()) and len(checks) == 6 else 1)
PY
