# A select's pop-up list has the page's colours, not the desktop theme's (which is light
# here): a real click on the Demo select shows its options in a list whose background is
# the page's #262320; Escape closes it and changes nothing; Down and Return choose the
# first demo, which then opens as a click on it would. Typed letters choose as in a GTK
# list: "o" then Return opens "Ode to Joy". The colours are the page's as the list opens:
# a select the page paints otherwise gets a list in that colour.
set -uo pipefail
cat >"$CASE_TMP/list.js" <<'JS'
const ask = (name, message) => window.webkit.messageHandlers[name].postMessage(message);
const menus = async () => (await ask('brevinoDriverWindows', null)).filter((line) => line.menu);
// A click that lands while the web view still closes the last list is not a new one (a
// busy machine can make it so): the click is made again, as a user would.
const open = async (select) => {
  const r = select.getBoundingClientRect();
  for (let tries = 0; tries < 5; tries++) {
    window.webkit.messageHandlers.brevinoDriverClick.postMessage([r.left + r.width / 2, r.top + r.height / 2]);
    if (await until(async () => (await menus()).length === 1, 5000)) return true;
  }
  return false;
};
const select = await until(() => $('select.demo'), 10000) && $('select.demo');
const title = () => $('.topbar .title').textContent;
const before = title();
const options = [...select.options].map((o) => o.textContent);

const shown = await open(select);
const [list] = await menus();
const escaped = (await ask('brevinoDriverKey', { window: null, key: 'Escape' })) &&
  (await until(async () => (await menus()).length === 0, 20000));
const unchanged = title() === before && select.value === '';

const again = await open(select);
await ask('brevinoDriverKey', { window: null, key: 'Down' });
await ask('brevinoDriverKey', { window: null, key: 'Return' });
const chosen = await until(async () => (await menus()).length === 0 && title() !== before, 20000);

const typing = await open(select);
await ask('brevinoDriverKey', { window: null, key: 'o' });
await ask('brevinoDriverKey', { window: null, key: 'Return' });
const ode = await until(async () => (await menus()).length === 0 && $('h1').textContent === 'Ode to Joy', 20000);

select.style.backgroundColor = 'rgb(16, 32, 48)';
const repainted = await open(select);
const [other] = await menus();
await ask('brevinoDriverKey', { window: null, key: 'Escape' });
const closed = await until(async () => (await menus()).length === 0, 20000);
select.style.backgroundColor = '';
const checks = {
  shown, escaped, unchanged, again, chosen, typing, ode, repainted, closed,
  otherColours: other?.pixel === '#102030',
  items: JSON.stringify(list.menu) === JSON.stringify(options),
  pageColours: list.pixel === '#262320',
};
return Object.values(checks).every(Boolean) || { checks, list, other, options, title: title() };
JS
out="$("$DRIVER" --script-timeout 100 --init-script "$E2E_DIR/lib/page.js" --clicks --keys --windows "$CASE_TMP/list.js" 2>"$CASE_TMP/driver.log")"; rc=$?
echo "$out (exit $rc)"
[ "$rc" -eq 0 ] && [ "$(head -n 1 <<<"$out")" == true ] || exit 1
