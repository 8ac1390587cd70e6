# Full-screen play when the window manager takes the window out of full screen: with a
# window manager on the display (Xvfb has none of its own), immersive play puts the
# window in full screen; the manager's own key then takes it out, and the page leaves
# its immersed layout with it: playing stops long before the piece (at a quarter of its
# tempo) would end, and the top bar and the footer are back.
set -uo pipefail
profile="$CASE_TMP/profile"
mkdir -p "$profile"
cat >"$CASE_TMP/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard><keybind key="F11"><action name="ToggleFullscreen"/></keybind></keyboard>
</openbox_config>
XML
wm="" driver=""
trap '[ -n "$wm" ] && kill $wm 2>/dev/null; wait $wm 2>/dev/null; [ -n "$driver" ] && kill "$driver" 2>/dev/null' EXIT
managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
# Started again when it could not open the display (once seen on a loaded machine).
for _ in 1 2 3; do
  openbox --config-file "$CASE_TMP/rc.xml" --sm-disable >"$CASE_TMP/wm.log" 2>&1 &
  wm=$!
  for _ in $(seq 200); do managed && break; kill -0 $wm 2>/dev/null || break; sleep 0.05; done
  managed && break
  kill $wm 2>/dev/null; wait $wm 2>/dev/null; wm=""
  sleep 1
done
managed || { echo "the window manager did not start"; cat "$CASE_TMP/wm.log"; exit 1; }

cat >"$CASE_TMP/store.js" <<'JS'
const stored = JSON.parse(localStorage.getItem('brevino.settings') || '{}');
localStorage.setItem('brevino.settings', JSON.stringify({ ...stored, immersive: true, immersiveDelay: 0 }));
return true;
JS
cat >"$CASE_TMP/play.js" <<'JS'
const full = () => window.__BREVINO_IPC__.invoke('plugin:window|is_fullscreen', { label: 'main' });
await chooseDemo('ode-to-joy');
if (!(await until(() => $('h1').textContent === 'Ode to Joy' && $('footer.transport'), 20000))) return 'the demo did not open';
// A quarter of the tempo: the piece lasts minutes, so nothing but leaving full screen ends playing here.
const tempo = $('.side.tempo input[type="range"]');
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(tempo, '25');
tempo.dispatchEvent(new Event('input', { bubbles: true }));
if (!(await until(() => $('.side.tempo .rate')?.textContent === '25%'))) return 'the tempo did not change';
$('[data-action="play"]').click();
const immersed = await until(() => $('.app').classList.contains('immersed') && $('.immersed-pause'), 20000);
const windowFull = await until(full, 20000);
const moving = await until(() => Number($('.seek').value) > 0.3, 30000);
return immersed && windowFull && moving ? true : { immersed, windowFull, moving };
JS
cat >"$CASE_TMP/after.js" <<'JS'
const hidden = (s) => !$(s) || getComputedStyle($(s)).display === 'none';
const full = () => window.__BREVINO_IPC__.invoke('plugin:window|is_fullscreen', { label: 'main' });
const left = await until(async () => !(await full()), 20000);
const layout = await until(() => !$('.app').classList.contains('immersed') && !hidden('.topbar') && !hidden('footer.transport'), 20000);
const stopped = $('[data-action="play"]')?.getAttribute('aria-label') === 'Play';
const position = Number($('.seek').value);
const beforeEnd = position < Number($('.seek').max) - 5;
await wait(500);
const still = Number($('.seek').value) === position;
return left && layout && stopped && still && beforeEnd ? true : { left, layout, stopped, still, beforeEnd, position };
JS

out="$("$DRIVER" --profile "$profile" "$CASE_TMP/store.js" 2>"$CASE_TMP/driver.log")"
[ "$out" = true ] || { echo "storing the settings: $out"; exit 1; }
coproc PAGE { "$DRIVER" --profile "$profile" --init-script "$E2E_DIR/lib/page.js" --script-timeout 90 "$CASE_TMP/play.js" "$CASE_TMP/after.js" 2>>"$CASE_TMP/driver.log"; }
driver=$PAGE_PID
read -r -t 120 playing <&"${PAGE[0]}" || playing="(no answer)"
[ "$playing" = true ] || { echo "immersive play: $playing"; exit 1; }
# The window manager's own key, as a user would press it.
xdotool key F11
read -r -t 120 after <&"${PAGE[0]}" || after="(no answer)"
wait "$driver"
rc=$?
driver=""
echo "after the window left full screen: $after (exit $rc)"
[ "$after" = true ] && [ "$rc" -eq 0 ]
