# Typing into the settings panel with real keys, as fast as a quick typist (20 keys a
# second), then closing the panel at once with a real click: the field holds all 40
# letters, and none of them acted as a shortcut (the text ends in "mln-mln": M flips
# the metronome, L opens the loop dialog, N flips the lanes). The page is held busy from the
# first key until after the click, as on a busy machine, so the other keys reach it only after
# the panel closed: they still belong to the field.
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
// The video settings show once the recording probe has answered, which waits for the
// audio context to run: on a busy machine that can come after the panel opened.
const website = () => [...document.querySelectorAll('.settings label.field')].find((l) => l.textContent.startsWith('Website'))?.querySelector('input');
await until(() => website() && !website().disabled, 30000);
const field = website();
if (!field || field.disabled) return 'the Website field is not there to type into';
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
field.focus();
const close = $('.settings-head .icon-button').getBoundingClientRect();
return { x: Math.round(close.x + close.width / 2), y: Math.round(close.y + close.height / 2) };
JS
cat >"$CASE_TMP/after.js" <<'JS'
const site = () => JSON.parse(localStorage.getItem('brevino.settings') || '{}').siteName;
// Every key reaches the page, before or after the panel closed.
const allKeys = await until(() => window.__keys >= 40, 30000);
const closed = await until(() => !$('.settings'), 10000);
await wait(300);
const s = JSON.parse(localStorage.getItem('brevino.settings') || '{}');
const acted = { metronome: s.metronome !== false, lanes: s.lanes !== true, loopDialog: !!$('.loop-dialog'), loopButton: !!$('.toggle.pending, .toggle.on[title^="A–B"]') };
const late = window.__late > 0;
const ok = late && allKeys && closed && site() === window.__text && !Object.values(acted).some(Boolean);
return ok || { late: window.__late, allKeys, keys: window.__keys, closed, site: site(), acted };
JS

out="$("$DRIVER" --profile "$profile" "$CASE_TMP/store.js" 2>"$CASE_TMP/driver.log")"
[ "$out" = true ] || { echo "storing the settings: $out"; exit 1; }
printf 'window.__text = %s;\n' "$(node -e 'console.log(JSON.stringify(process.argv[1]))' "$text")" >"$CASE_TMP/text.js"
coproc PAGE { "$DRIVER" --profile "$profile" --init-script "$E2E_DIR/lib/page.js" --init-script "$CASE_TMP/text.js" --script-timeout 90 \
  "$CASE_TMP/prepare.js" "$CASE_TMP/after.js" 2>>"$CASE_TMP/driver.log"; }
driver=$PAGE_PID
trap 'kill "$driver" 2>/dev/null' EXIT
read -r -t 120 ready <&"${PAGE[0]}" || ready="(no answer)"
case "$ready" in \{*) ;; *) echo "preparing: $ready"; exit 1 ;; esac
x="$(node -e 'console.log(JSON.parse(process.argv[1]).x)' "$ready")"
y="$(node -e 'console.log(JSON.parse(process.argv[1]).y)' "$ready")"
wid="$(xdotool search --sync --name '^Brevino$' | head -n 1)"
xdotool windowfocus --sync "$wid"
xdotool type --delay 50 "$text"
xdotool mousemove --window "$wid" "$x" "$y" click 1
read -r -t 120 after <&"${PAGE[0]}" || after="(no answer)"
wait "$driver"
rc=$?
trap - EXIT
echo "after typing and closing: $after (exit $rc)"
[ "$after" = true ] && [ "$rc" -eq 0 ]
