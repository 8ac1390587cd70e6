# Typing into the settings panel with real keys at 20 a second while a demo plays, then
# clicking another field 0.2 s after the last key: every letter is in the first field
# (Website), none in the clicked one (Piece title), and none acted as a shortcut (the text
# ends in "mln-mln": M flips the metronome, L opens the loop dialog, N flips the lanes).
# The page is held busy from the first key until after the click, as on a busy machine, so
# the keys reach the page well after the click: they still belong to Website.
set -uo pipefail
profile="$CASE_TMP/profile"
mkdir -p "$profile"
text='my-accordion.example.org/lessons/mln-mln'
[ "${#text}" -eq 40 ] || { echo "the text is ${#text} letters"; exit 1; }

cat >"$CASE_TMP/store.js" <<'JS'
const stored = JSON.parse(localStorage.getItem('brevino.settings') || '{}');
localStorage.setItem('brevino.settings', JSON.stringify({ ...stored, record: true, caption: true, siteName: '', metronome: false, lanes: true }));
return true;
JS
cat >"$CASE_TMP/prepare.js" <<'JS'
await chooseDemo('ode-to-joy');
if (!(await until(() => $('h1').textContent === 'Ode to Joy' && $('footer.transport'), 20000))) return 'the demo did not open';
$('.topbar button[aria-expanded]').click();
if (!(await until(() => $('.settings'), 10000))) return 'no settings panel';
const field = (label) => [...document.querySelectorAll('.settings label.field')].find((l) => l.textContent.startsWith(label))?.querySelector('input');
// The video settings show once the recording probe has answered, which waits for the
// audio context to run: on a busy machine that can come after the panel opened.
await until(() => field('Website') && !field('Website').disabled, 30000);
if (!field('Website') || field('Website').disabled) return 'the Website field is not there to type into';
const play = $('button[data-action="play"]');
play.click();
if (!(await until(() => play.getAttribute('aria-label') === 'Pause', 30000))) return 'the demo did not play';
window.__title = field('Piece title').value;
window.__keys = 0;
window.__late = 0;
let pressedAt = -Infinity;
window.addEventListener('pointerdown', (e) => { pressedAt = Math.max(pressedAt, e.timeStamp); }, true);
window.addEventListener('keydown', (e) => {
  window.__keys++;
  // Typed before the click, handled after it.
  if (e.timeStamp < pressedAt) window.__late++;
  // The page's thread held at the first key, as a loaded machine holds it: the web view keeps
  // the keys typed meanwhile and hands them over one at a time, the click going ahead of them.
  if (window.__keys === 1) for (const end = performance.now() + 8000; performance.now() < end;);
}, true);
field('Website').focus();
const r = field('Piece title').getBoundingClientRect();
return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
JS
cat >"$CASE_TMP/after.js" <<'JS'
const field = (label) => [...document.querySelectorAll('.settings label.field')].find((l) => l.textContent.startsWith(label))?.querySelector('input');
const site = () => JSON.parse(localStorage.getItem('brevino.settings') || '{}').siteName;
// Every key reaches the page, before or after the click.
const allKeys = await until(() => window.__keys >= 40, 60000);
const clicked = await until(() => document.activeElement === field('Piece title'), 10000);
await wait(300);
const play = $('button[data-action="play"]');
const s = JSON.parse(localStorage.getItem('brevino.settings') || '{}');
const acted = {
  metronome: s.metronome !== false, lanes: s.lanes !== true,
  loopDialog: !!$('.loop-dialog'), loopButton: !!$('.toggle.pending, .toggle.on[title^="A–B"]'),
};
const fields = { site: field('Website').value, stored: site(), title: field('Piece title').value };
if (play.getAttribute('aria-label') === 'Pause') play.click();
const late = window.__late > 0;
const ok = late && allKeys && clicked && fields.site === window.__text && fields.stored === window.__text && fields.title === window.__title && !Object.values(acted).some(Boolean);
return ok || { late: window.__late, allKeys, keys: window.__keys, clicked, fields, titleBefore: window.__title, acted };
JS

out="$("$DRIVER" --profile "$profile" "$CASE_TMP/store.js" 2>"$CASE_TMP/driver.log")"
[ "$out" = true ] || { echo "storing the settings: $out"; exit 1; }
printf 'window.__text = %s;\n' "$(node -e 'console.log(JSON.stringify(process.argv[1]))' "$text")" >"$CASE_TMP/text.js"
coproc PAGE { "$DRIVER" --profile "$profile" --init-script "$E2E_DIR/lib/page.js" --init-script "$CASE_TMP/text.js" --script-timeout 120 \
  "$CASE_TMP/prepare.js" "$CASE_TMP/after.js" 2>>"$CASE_TMP/driver.log"; }
driver=$PAGE_PID
trap 'kill "$driver" 2>/dev/null' EXIT
read -r -t 150 ready <&"${PAGE[0]}" || ready="(no answer)"
case "$ready" in \{*) ;; *) echo "preparing: $ready"; exit 1 ;; esac
x="$(node -e 'console.log(JSON.parse(process.argv[1]).x)' "$ready")"
y="$(node -e 'console.log(JSON.parse(process.argv[1]).y)' "$ready")"
wid="$(xdotool search --sync --name '^Brevino$' | head -n 1)"
xdotool windowfocus --sync "$wid"
xdotool type --delay 50 "$text"
sleep 0.2
xdotool mousemove --window "$wid" "$x" "$y" click 1
read -r -t 150 after <&"${PAGE[0]}" || after="(no answer)"
wait "$driver"
rc=$?
trap - EXIT
echo "after typing and clicking the other field: $after (exit $rc)"
[ "$after" = true ] && [ "$rc" -eq 0 ]
