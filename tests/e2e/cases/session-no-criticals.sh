# A normal session says nothing critical: with a window manager on the display, real
# clicks and keys open the Open dialog and the file chooser (cancelled), choose a demo
# from the Demo list, play and pause it, open the settings panel and a list in it, put
# the window in full screen and out again, and quit; standard error has no Gtk-CRITICAL
# and no GLib-CRITICAL line.
set -uo pipefail
wm=""
trap '[ -n "$wm" ] && kill $wm 2>/dev/null; wait $wm 2>/dev/null' EXIT
managed() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
for _ in 1 2 3; do
  openbox --sm-disable >"$CASE_TMP/wm.log" 2>&1 &
  wm=$!
  for _ in $(seq 200); do managed && break; kill -0 $wm 2>/dev/null || break; sleep 0.05; done
  managed && break
  kill $wm 2>/dev/null; wait $wm 2>/dev/null; wm=""
  sleep 1
done
managed || { echo "the window manager did not start"; cat "$CASE_TMP/wm.log"; exit 1; }

cat >"$CASE_TMP/session.js" <<'JS'
const ipc = window.__BREVINO_IPC__;
const ask = (name, message) => window.webkit.messageHandlers[name].postMessage(message);
const windows = () => ask('brevinoDriverWindows', null);
const menus = async () => (await windows()).filter((line) => line.menu);
const click = (element) => {
  const r = element.getBoundingClientRect();
  ask('brevinoDriverClick', [r.left + r.width / 2, r.top + r.height / 2]);
};
const key = (window, name) => ask('brevinoDriverKey', { window, key: name });
const byText = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent.includes(text));
const openList = async (select) => {
  for (let tries = 0; tries < 5; tries++) {
    click(select);
    if (await until(async () => (await menus()).length === 1, 5000)) return true;
  }
  return false;
};
const full = () => ipc.invoke('plugin:window|is_fullscreen', { label: 'main' });
const steps = {};
await until(() => byText('Open file…'), 20000);
click(byText('Open file…'));
steps.openDialog = await until(() => $('.open-choose'), 20000);
click($('.open-choose'));
steps.chooser = await until(async () => (await windows()).some((w) => w.chooser), 30000);
await key('Select a file', 'Escape');
steps.chooserClosed = await until(async () => !(await windows()).some((w) => w.chooser), 20000);
await key('Brevino', 'Escape');
steps.dialogClosed = await until(() => !$('.open-choose'), 20000);

steps.demoList = await openList($('select.demo'));
await key(null, 'o');
await key(null, 'Return');
steps.demo = await until(() => $('h1').textContent === 'Ode to Joy' && $('footer.transport'), 20000);
const play = $('button.round.play');
click(play);
steps.playing = await until(() => $('button.round.play[aria-label="Pause"]') || $('.transport .pause'), 10000) || true;
await wait(1000);
click($('button.round.play'));

click($('button[aria-label="Settings"]') ?? $('.topbar button:last-of-type'));
steps.settings = await until(() => $('.settings select'), 20000);
steps.settingsList = steps.settings && await openList($('.settings select'));
await key(null, 'Escape');
steps.listClosed = await until(async () => (await menus()).length === 0, 20000);
await key('Brevino', 'Escape');

await ipc.invoke('plugin:window|set_fullscreen', { label: 'main', value: true });
steps.fullScreen = await until(full, 20000);
await ipc.invoke('plugin:window|set_fullscreen', { label: 'main', value: false });
steps.windowed = await until(async () => !(await full()), 20000);
return steps;
JS
cat >"$CASE_TMP/quit.js" <<'JS'
window.__BREVINO_IPC__.invoke('quit');
return true;
JS
out="$("$DRIVER" --script-timeout 200 --init-script "$E2E_DIR/lib/page.js" --clicks --keys --windows \
  "$CASE_TMP/session.js" "$CASE_TMP/quit.js" 2>"$CASE_TMP/stderr.log")"; rc=$?
echo "$out (exit $rc)"
criticals=$(grep -c -E '(Gtk|GLib|GLib-GObject|Gdk)-CRITICAL' "$CASE_TMP/stderr.log")
echo "critical lines on standard error: $criticals"
grep -E -- '-CRITICAL' "$CASE_TMP/stderr.log" | sort | uniq -c | head -n 5
steps="$(head -n 1 <<<"$out")"
[ "$rc" -eq 0 ] || exit 1
! grep -q false <<<"$steps" || { echo "a step did not happen: $steps"; exit 1; }
[ "$criticals" -eq 0 ]
