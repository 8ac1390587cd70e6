#!/usr/bin/env bash
# Keystroke benchmark in the real window (needs the built page driver):
#   bash bench/keystroke/run.sh [KEYS]
# The settings panel's "Website" field, with video recording and its caption on (the
# field is enabled only then), takes KEYS key presses (60 by default) one at a time,
# stopped and again while a demo plays: a key-down, the value, an input event, as typing
# sends them. For each: the key's own handling (the events' listeners and whatever they
# render at once) and the time until the frame after it has been drawn (the stage shows
# the caption the field edits). Prints JSON; exit status 1 when the median handling is
# over 4 ms or the median time to the drawn frame over one frame at 60 Hz (16.7 ms) plus
# the frame's own wait (at most another 16.7 ms) while stopped.
set -euo pipefail
. "$(dirname "$0")/../lib/prelude.sh" keystroke-bench
keys="${1:-60}"
cat >"$work/run.js" <<JS
const \$ = (s) => document.querySelector(s);
const wait = (ms) => new Promise((r) => setTimeout(r, ms));
const until = async (test, ms = 20000) => { for (const end = Date.now() + ms; Date.now() < end; await wait(20)) if (test()) return true; return false; };
await until(() => \$('select.chip.demo'));
const demo = \$('select.chip.demo');
demo.value = 'ode-to-joy';
demo.dispatchEvent(new Event('change', { bubbles: true }));
await until(() => \$('footer.transport'));
\$('.topbar button[aria-expanded]').click();
await until(() => \$('.settings'));
const check = [...document.querySelectorAll('.settings label.check')].find((l) => l.textContent.includes('Record a video'));
if (!check) return { error: 'this web view cannot record, so the caption fields are off' };
if (!check.querySelector('input').checked) check.querySelector('input').click();
await wait(500);
const field = [...document.querySelectorAll('.settings label.field')].find((l) => l.textContent.startsWith('Website')).querySelector('input');
const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
const letters = 'my-accordion.example.org/';
const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
function summary(values) {
  const v = [...values].sort((a, b) => a - b);
  const at = (q) => Math.round(v[Math.min(v.length - 1, Math.floor(q * v.length))] * 100) / 100;
  return { n: v.length, median: at(0.5), p95: at(0.95), max: at(1) };
}
async function typing(count) {
  field.focus();
  setter.call(field, '');
  field.dispatchEvent(new Event('input', { bubbles: true }));
  await frame();
  const handling = [], drawn = [];
  for (let i = 0; i < count; i++) {
    const ch = letters[i % letters.length];
    const t0 = performance.now();
    field.dispatchEvent(new KeyboardEvent('keydown', { key: ch, code: 'KeyA', bubbles: true, cancelable: true }));
    setter.call(field, field.value + ch);
    field.dispatchEvent(new InputEvent('input', { bubbles: true, data: ch, inputType: 'insertText' }));
    field.dispatchEvent(new KeyboardEvent('keyup', { key: ch, code: 'KeyA', bubbles: true }));
    handling.push(performance.now() - t0);
    await frame();
    drawn.push(performance.now() - t0);
    // Keys come apart, as at 20 a second.
    await wait(50);
  }
  return { handling: summary(handling), toDrawnFrame: summary(drawn) };
}
const stopped = await typing($keys);
\$('[data-action="play"]').click();
await until(() => \$('[data-action="play"]').getAttribute('aria-label') === 'Pause');
const playing = await typing($keys);
\$('[data-action="play"]').click();
return { keys: $keys, stopped, playing };
JS
out="$(HOME="$work" FONTCONFIG_FILE="$root/tests/e2e/fonts/fonts.conf" LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 \
  xvfb-run -a -s "-screen 0 1920x1080x24" "$driver" --script-timeout 300 "$work/run.js" 2>"$work/stderr")" || { tail -n 20 "$work/stderr" >&2; echo "$out"; exit 1; }
node -e '
const r = JSON.parse(process.argv[1]);
if (r.error) { console.log(JSON.stringify(r)); process.exit(1); }
r.load = require("node:os").loadavg().map((x) => Math.round(x * 100) / 100);
console.log(JSON.stringify(r, null, 1));
process.exit(r.stopped.handling.median <= 4 && r.stopped.toDrawnFrame.median <= 33.4 ? 0 : 1);
' "$out"
