# Full screen while playing, with a delay of 2: the countdown shows 2 and 1, a second
# each (never sooner), in the immersed layout (top bar and footer hidden), then the music plays; the
# immersed pause button stops it and the layout returns. The setting is stored in a first
# run, as a user would. Under Xvfb no window manager grants the window's full screen, so
# the case checks the commands the page sends: full screen off once at start, on when
# immersive play begins, off when it ends, and never the macOS form.
set -euo pipefail
profile="$CASE_TMP/profile"
mkdir -p "$profile"

cat >"$CASE_TMP/store.js" <<'JS'
const stored = JSON.parse(localStorage.getItem('brevino.settings') || '{}');
localStorage.setItem('brevino.settings', JSON.stringify({ ...stored, immersive: true, immersiveDelay: 2 }));
return true;
JS

cat >"$CASE_TMP/play.js" <<'JS'
const hidden = (s) => !$(s) || getComputedStyle($(s)).display === 'none';
await chooseDemo('ode-to-joy');
await until(() => $('h1').textContent === 'Ode to Joy' && $('footer.transport'));
await wait(300);

const play = $('[data-action="play"]');
const t0 = performance.now();
play.click();
const seen = [];
let immersedCount = true;
// Watched until the countdown is over and the music has moved, however long that takes here.
const playing = await until(() => {
  const n = $('.countdown')?.textContent ?? null;
  if (seen.length === 0 || seen[seen.length - 1].n !== n) seen.push({ n, at: Math.round(performance.now() - t0) });
  if (n !== null && !($('.app').classList.contains('immersed') && hidden('.topbar') && hidden('footer.transport'))) immersedCount = false;
  return n === null && seen.length > 1 && Number($('.seek').value) > 0.3;
}, 30000, 20);
const immersed = $('.app').classList.contains('immersed');
const pauseButton = $('.immersed-pause');
pauseButton?.click();
const left = await until(() => !$('.app').classList.contains('immersed') && !hidden('.topbar'), 20000, 25);
const stopped = $('[data-action="play"]')?.getAttribute('aria-label') === 'Play';
// Before the press has rendered, no number shows yet.
const numbers = seen.map((s) => s.n).filter((n, i) => i > 0 || n !== null);
// Timed from the press, a second a number: a busy machine may show a number late, never
// early, so only the earliest moments are bounds.
const one = seen.find((s) => s.n === '1');
const end = seen.find((s, i) => i > 0 && s.n === null);
// The recorder hears of a command a moment after the page sent it: give the last one time to arrive.
const windowCallsOf = () => window.__ipcLog.filter((e) => e.cmd.startsWith('plugin:window|set_'));
await until(() => windowCallsOf().length >= 3, 20000, 25);
const windowCalls = windowCallsOf().map((e) => `${e.cmd}:${e.args.label}:${e.args.value}`);
const wantCalls = ['false', 'true', 'false'].map((v) => `plugin:window|set_fullscreen:main:${v}`);
const fullscreenCalls = JSON.stringify(windowCalls) === JSON.stringify(wantCalls);
const ok =
  fullscreenCalls &&
  JSON.stringify(numbers) === JSON.stringify(['2', '1', null]) &&
  one.at > 900 && end.at >= 1900 &&
  immersedCount && immersed && playing && !!pauseButton && left && stopped;
return ok || { windowCalls, seen, immersedCount, immersed, playing, left, stopped, pause: !!pauseButton };
JS

out1="$("$DRIVER" --profile "$profile" "$CASE_TMP/store.js" 2>"$CASE_TMP/driver1.log")"
[ "$out1" = "true" ] || { echo "storing the setting: $out1"; exit 1; }
out2="$("$DRIVER" --profile "$profile" --init-script "$E2E_DIR/lib/page.js" --init-script "$E2E_DIR/lib/ipc-recorder.js" "$CASE_TMP/play.js" 2>"$CASE_TMP/driver2.log")" ||
  { echo "driver: $out2"; tail -n 20 "$CASE_TMP/driver2.log"; exit 1; }
echo "$out2"
[ "$out2" = "true" ]
