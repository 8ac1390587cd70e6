# A real click on each "Licence" link at the foot of the settings panel opens a second,
# plain window showing that licence (no bridge there), and the page behind stays as it
# was. The driver reports the windows after the script.
set -uo pipefail
cat >"$CASE_TMP/click.js" <<'JS'
await until(() => $('.topbar .icon-button'), 10000);
$('.topbar .icon-button').click();
await until(() => document.querySelectorAll('.settings-credits .credits a').length === 2);
const links = [...document.querySelectorAll('.settings-credits .credits a')];
const before = { href: location.href, html: document.body.innerHTML };
const click = window.webkit.messageHandlers.brevinoDriverClick;
for (const a of links) {
  a.scrollIntoView({ block: 'center' });
  await wait(100);
  const r = a.getBoundingClientRect();
  click.postMessage([r.left + r.width / 2, r.top + r.height / 2]);
  await wait(1500);
}
const unchanged = location.href === before.href && document.body.innerHTML === before.html;
return { unchanged, links: links.map((a) => a.href) };
JS
out="$("$DRIVER" --init-script "$E2E_DIR/lib/page.js" --clicks --windows "$CASE_TMP/click.js" 2>"$CASE_TMP/driver.log")"; rc=$?
echo "$out (exit $rc)"
[ "$rc" -eq 0 ] || exit 1
OUT="$out" node -e '
const lines = process.env.OUT.trim().split("\n").map((l) => JSON.parse(l));
const [script, ...windows] = lines;
const [sound, font] = script.links;
const main = windows.filter((w) => w.page && w.page.bridge);
const plain = windows.filter((w) => w.page && !w.page.bridge);
const shows = (uri, words) => plain.some((w) => w.uri === uri && words.every((t) => w.page.text.includes(t)));
const checks = {
  unchanged: script.unchanged,
  oneMainWindow: main.length === 1 && main[0].uri === "brevino://localhost/index.html",
  twoPlainWindows: plain.length === 2,
  sound: sound.startsWith("data:") && shows(sound, ["Accordion sound", "Frank Wen"]),
  font: font.startsWith("brevino://localhost/assets/") && shows(font, ["SIL OPEN FONT LICENSE"]),
};
const ok = Object.values(checks).every(Boolean);
if (!ok) console.log(JSON.stringify(checks));
process.exit(ok ? 0 : 1);
'
