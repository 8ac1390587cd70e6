# Without any sound server (as on a machine with no sound device) the engine still
# works: a demo plays, its voices start, the position moves, and Pause stops it.
set -euo pipefail
cat >"$CASE_TMP/play.js" <<'JS'
const stage = () => $('main.stage-wrap');
const voices = () => Number(stage()?.dataset.sampledVoices) + Number(stage()?.dataset.synthVoices);
await chooseDemo('ode-to-joy');
const opened = await until(() => $('h1').textContent === 'Ode to Joy' && $('footer.transport'), 20000);
const play = $('[data-action="play"]');
play.click();
const playing = await until(() => play.getAttribute('aria-label') === 'Pause', 15000);
const sounding = await until(() => voices() > 0, 20000);
const moved = await until(() => Number($('.seek').value) >= 1, 30000);
play.click();
const paused = await until(() => play.getAttribute('aria-label') === 'Play', 20000);
// Pausing holds the position last scheduled, which the shown one reaches at its next report.
const at = await steady(() => Number($('.seek').value));
await wait(500);
const still = Number($('.seek').value) === at;
const r = { opened, playing, sounding, moved, paused, still };
return Object.values(r).every(Boolean) || { ...r, at, voices: voices(), contexts: window.__audioContexts };
JS
# A server address where none listens; the runner's client configuration keeps the
# web view from starting one of its own.
out="$(PULSE_SERVER="unix:$CASE_TMP/no-server" "$DRIVER" --init-script "$E2E_DIR/lib/page.js" \
  --init-script "$E2E_DIR/lib/audio-contexts.js" --script-timeout 150 "$CASE_TMP/play.js" 2>"$CASE_TMP/driver.log")"
echo "$out"
[ "$out" = "true" ]
