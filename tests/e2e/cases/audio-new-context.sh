# An audio context that has gone (closed under the page, as when its device goes away)
# is replaced at the next press, and the piece plays on the new one, even when the
# press comes from a script rather than a user's gesture: the window lets any context
# of its page start.
set -euo pipefail
cat >"$CASE_TMP/play.js" <<'JS'
await chooseDemo('ode-to-joy');
const opened = await until(() => $('h1').textContent === 'Ode to Joy' && $('footer.transport'), 20000);
const first = () => window.__audioContextsMade[0];
const firstRan = await until(() => first()?.state === 'running', 30000);
await first()?.close();
const play = $('[data-action="play"]');
play.click();
const playing = await until(() => play.getAttribute('aria-label') === 'Pause', 20000);
const moved = await until(() => Number($('.seek').value) >= 1, 30000);
const noError = !$('.message.error');
play.click();
const r = { opened, firstRan, playing, moved, replaced: window.__audioContextsMade.length >= 2, noError };
return Object.values(r).every(Boolean) || { ...r, contexts: window.__audioContexts };
JS
out="$("$DRIVER" --init-script "$E2E_DIR/lib/page.js" --init-script "$E2E_DIR/lib/audio-contexts.js" \
  --script-timeout 150 "$CASE_TMP/play.js" 2>"$CASE_TMP/driver.log")"
echo "$out"
[ "$out" = "true" ]
