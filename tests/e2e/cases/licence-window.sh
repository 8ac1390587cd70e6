# The "Licence" links at the foot of the settings panel, clicked for real: each opens one
# plain window (no bridge there) over the main window, as its transient child, titled with
# the document's name and showing the document as wrapped text in the page's fonts; a
# second click on the same link raises that window instead of opening another; Ctrl+W
# and Escape close them; the page behind stays as it was.
set -uo pipefail
cat >"$CASE_TMP/licences.js" <<'JS'
const ask = (name, message) => window.webkit.messageHandlers[name].postMessage(message);
const plain = async () => (await ask('brevinoDriverWindows', null)).filter((w) => w.page && !w.page.bridge);
const click = async (a) => {
  a.scrollIntoView({ block: 'center' });
  // Clicked where the link has come to rest.
  await steady(() => JSON.stringify(a.getBoundingClientRect()), 100);
  const r = a.getBoundingClientRect();
  window.webkit.messageHandlers.brevinoDriverClick.postMessage([r.left + r.width / 2, r.top + r.height / 2]);
};
await until(() => $('.topbar .icon-button'), 10000);
$('.topbar .icon-button').click();
await until(() => document.querySelectorAll('.settings-credits .credits a').length === 2);
// The account section above the links takes its signed-out view once its first check has
// answered, which moves them; on a busy machine that can come after the panel opened.
await until(() => [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Sign in with the browser'), 30000);
const [sound, font] = document.querySelectorAll('.settings-credits .credits a');
const before = { href: location.href, html: document.body.innerHTML };

await click(sound);
const opened = await until(async () => (await plain()).length === 1, 20000);
// Clicks reach the page in order: once the font's window is there, the second click on
// the sound's link has been handled.
await click(sound);
await click(font);
// A window shows before its document has loaded into it; read both once each shows its text.
const loaded = (ws) => ws.length === 2 && ws.every((w) => w.page.text.trim() !== '' && /system-ui/.test(w.page.font));
const both = await until(async () => loaded(await plain()), 20000);
const shown = await plain();
const byTitle = Object.fromEntries(shown.map((w) => [w.window, w]));

const soundWindow = byTitle['Accordion sound'];
const fontWindow = byTitle['LICENSE.txt'];
const closedByCtrlW = (await ask('brevinoDriverKey', { window: 'Accordion sound', key: '<Control>w' })) &&
  (await until(async () => (await plain()).map((w) => w.window).join() === 'LICENSE.txt', 20000));
const closedByEscape = (await ask('brevinoDriverKey', { window: 'LICENSE.txt', key: 'Escape' })) &&
  (await until(async () => (await plain()).length === 0, 20000));

const readable = (w, words) => !!w && w.transientFor === document.title && words.every((t) => w.page.text.includes(t)) &&
  /system-ui/.test(w.page.font) && w.page.fits === true;
const checks = {
  opened, both,
  titles: shown.map((w) => w.window).sort().join() === 'Accordion sound,LICENSE.txt',
  sound: readable(soundWindow, ['Accordion sound', 'Frank Wen', 'Toby Smithe']) && !soundWindow.page.text.includes('```'),
  font: readable(fontWindow, ['Reserved Font Name "Leland"', 'SIL OPEN FONT LICENSE']),
  closedByCtrlW, closedByEscape,
  unchanged: location.href === before.href && document.body.innerHTML === before.html,
};
return Object.values(checks).every(Boolean) || { checks, shown };
JS
out="$("$DRIVER" --script-timeout 100 --init-script "$E2E_DIR/lib/page.js" --clicks --keys --windows "$CASE_TMP/licences.js" 2>"$CASE_TMP/driver.log")"; rc=$?
echo "$out (exit $rc)"
[ "$rc" -eq 0 ] || exit 1
# After the script only the main window is left.
OUT="$out" node -e '
const [result, ...windows] = process.env.OUT.trim().split("\n").map((l) => JSON.parse(l));
const ok = result === true && windows.length === 1 && windows[0].page.bridge && windows[0].uri === "brevino://localhost/index.html";
process.exit(ok ? 0 : 1);
'
