#!/usr/bin/env bash
# Keystroke benchmark in the real window (needs the built page driver and xdotool):
#   bash bench/keystroke/run.sh [KEYS]
# The settings panel's "Website" field, with video recording and its caption on (the
# field is enabled only then), takes KEYS keys (60 by default), stopped and again while a
# demo plays, twice over:
# - "script": one key at a time from the page's script (a key-down, the value, an input
#   event), for the key's own handling (the listeners and whatever they render at once)
#   and the time until the frame after it has been drawn (the stage shows the caption);
# - "real": typed by xdotool at 20 keys a second, as a quick typist does, for the time
#   from the key going down (the event's time stamp) to its handling ("handled"), which
#   includes the wait behind whatever else the page's main thread did, and to the frame
#   drawn after it ("drawn"). The key's time stamp and the page's clock can be tens of ms
#   apart in a run (handled times come out below 0), so "queued" gives each key's handling
#   less the quickest one's in the same phase: how far keys fell behind one another, whatever
#   that offset.
# "frame" is the median time between animation frames while the demo plays, in the same run.
# Prints JSON; exit status 1 when, while playing, a real key is handled later than 50 ms
# at the 95th percentile or drawn later than two playing frames (median), or when, while
# stopped, the scripted key's median handling is over 4 ms or its median time to the
# drawn frame over 33.4 ms (one frame at 60 Hz and the frame's own wait).
# Pinned runs: `taskset -c A,B bash bench/keystroke/run.sh` with busy loops on A and B.
set -euo pipefail
. "$(dirname "$0")/../lib/prelude.sh" keystroke-bench
keys="${1:-60}"
command -v xdotool >/dev/null || { echo "xdotool is needed (bash scripts/setup.sh --test)" >&2; exit 2; }

# The page's side: helpers kept on the window across the scripts.
cat >"$work/prepare.js" <<JS
const \$ = (s) => document.querySelector(s);
const wait = (ms) => new Promise((r) => setTimeout(r, ms));
const until = async (test, ms = 30000) => { for (const end = Date.now() + ms; Date.now() < end; await wait(20)) if (test()) return true; return false; };
window.__bench = { \$, wait, until };
await until(() => \$('select.chip.demo'));
const demo = \$('select.chip.demo');
demo.value = 'ode-to-joy';
demo.dispatchEvent(new Event('change', { bubbles: true }));
await until(() => \$('footer.transport'));
\$('.topbar button[aria-expanded]').click();
await until(() => \$('.settings'));
const check = () => [...document.querySelectorAll('.settings label.check')].find((l) => l.textContent.includes('Record a video'));
await until(() => check());
if (!check()) return { error: 'this web view cannot record, so the caption fields are off' };
if (!check().querySelector('input').checked) check().querySelector('input').click();
const site = () => [...document.querySelectorAll('.settings label.field')].find((l) => l.textContent.startsWith('Website'))?.querySelector('input');
await until(() => site() && !site().disabled);
const field = site();
const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
const queued = (values) => summary(values.map((v) => v - Math.min(...values)));
const summary = (values) => {
  const v = [...values].sort((a, b) => a - b);
  const at = (q) => Math.round(v[Math.min(v.length - 1, Math.floor(q * v.length))] * 100) / 100;
  return { n: v.length, median: at(0.5), p95: at(0.95), max: at(1) };
};
const clear = async () => {
  field.focus();
  setter.call(field, '');
  field.dispatchEvent(new Event('input', { bubbles: true }));
  await frame();
};
// Real keys: the first listener of all notes when each was handled and when the frame after it was drawn.
const real = { handled: [], drawn: [] };
window.addEventListener('keydown', (e) => {
  if (e.target !== field) return;
  const down = e.timeStamp;
  real.handled.push(performance.now() - down);
  requestAnimationFrame(() => setTimeout(() => real.drawn.push(performance.now() - down), 0));
}, true);
// Frame intervals, kept while asked for.
const frames = { on: false, at: [] };
const tick = (t) => {
  if (frames.on) frames.at.push(t);
  requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
const letters = 'my-accordion.example.org/';
async function scripted(count) {
  await clear();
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
Object.assign(window.__bench, { field, clear, real, frames, summary, queued, scripted });
await clear();
return 'ready';
JS
# After the real keys typed while stopped: their figures; then the scripted keys while
# stopped, the demo started and the field cleared for the real keys while playing.
cat >"$work/playing.js" <<JS
const { \$, until, field, clear, real, frames, summary, queued, scripted } = window.__bench;
await until(() => real.drawn.length >= $keys);
const typed = field.value.length;
window.__bench.stopped = { real: { typed, handled: summary(real.handled), queued: queued(real.handled), drawn: summary(real.drawn) }, script: await scripted($keys) };
\$('[data-action="play"]').click();
await until(() => \$('[data-action="play"]').getAttribute('aria-label') === 'Pause');
await clear();
real.handled.length = 0;
real.drawn.length = 0;
frames.on = true;
return 'ready';
JS
cat >"$work/result.js" <<JS
const { \$, until, field, real, frames, summary, queued, scripted } = window.__bench;
await until(() => real.drawn.length >= $keys);
const typed = field.value.length;
const realPlaying = { typed, handled: summary(real.handled), queued: queued(real.handled), drawn: summary(real.drawn) };
const script = await scripted($keys);
frames.on = false;
const gaps = frames.at.slice(1).map((t, i) => t - frames.at[i]);
\$('[data-action="play"]').click();
return { keys: $keys, frame: summary(gaps), stopped: window.__bench.stopped, playing: { real: realPlaying, script } };
JS

cat >"$work/inner.sh" <<SH
set -euo pipefail
coproc PAGE { "$driver" --script-timeout 300 "$work/prepare.js" "$work/playing.js" "$work/result.js" 2>"$work/stderr"; }
trap 'kill \$PAGE_PID 2>/dev/null || true' EXIT
text="\$(node -e 'const s = "my-accordion.example.org/lessons/mln-mln/"; let t = ""; while (t.length < $keys) t += s; console.log(t.slice(0, $keys))')"
for step in stopped playing; do
  read -r -t 200 ready <&"\${PAGE[0]}" || ready="(no answer)"
  [ "\$ready" = '"ready"' ] || { echo "\$ready"; exit 1; }
  wid="\$(xdotool search --sync --name '^Brevino\$' | head -n 1)"
  xdotool windowfocus --sync "\$wid"
  xdotool type --delay 50 "\$text"
done
read -r -t 200 result <&"\${PAGE[0]}" || result='{"error":"no answer"}'
echo "\$result"
SH
out="$(HOME="$work" FONTCONFIG_FILE="$root/tests/e2e/fonts/fonts.conf" LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 \
  xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inner.sh")" || { tail -n 20 "$work/stderr" >&2; echo "$out"; exit 1; }
node -e '
const r = JSON.parse(process.argv[1]);
if (r.error) { console.log(JSON.stringify(r)); process.exit(1); }
r.load = require("node:os").loadavg().map((x) => Math.round(x * 100) / 100);
const p = r.playing.real, s = r.stopped.script;
r.targets = {
  handledP95: p.handled.p95 <= 50,
  drawnWithinTwoFrames: p.drawn.median <= 2 * r.frame.median,
  stoppedHandling: s.handling.median <= 4,
  stoppedDrawn: s.toDrawnFrame.median <= 33.4,
  everyKeyArrived: p.typed === r.keys && r.stopped.real.typed === r.keys,
};
console.log(JSON.stringify(r, null, 1));
process.exit(Object.values(r.targets).every(Boolean) ? 0 : 1);
' "$out"
