# A demo chosen from the Demo select with real input (a click opens the list, Down and
# Return choose) gives the keyboard back to the page: a real Space then plays the demo,
# and does not open the list again.
set -uo pipefail
cat >"$CASE_TMP/focus.js" <<'JS'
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
const select = (await until(() => $('select.demo'), 10000)) && $('select.demo');
const play = () => $('button[data-action="play"]');
const checks = { listShown: await open(select) };
// Ode to Joy, the last of the three.
for (const key of ['Down', 'Down', 'Down', 'Return']) await ask('brevinoDriverKey', { window: null, key });
checks.chosen = await until(async () => (await menus()).length === 0 && $('h1').textContent === 'Ode to Joy' && play(), 30000);
checks.focusOnPage = document.activeElement === document.body;
await ask('brevinoDriverKey', { window: 'Brevino', key: 'space' });
checks.playing = await until(() => play().getAttribute('aria-label') === 'Pause', 20000);
checks.listClosed = (await menus()).length === 0;
play().click();
return Object.values(checks).every(Boolean) || { checks, focus: document.activeElement?.outerHTML.slice(0, 80) };
JS
out="$("$DRIVER" --script-timeout 120 --init-script "$E2E_DIR/lib/page.js" --clicks --keys --windows "$CASE_TMP/focus.js" 2>"$CASE_TMP/driver.log")"; rc=$?
echo "$out (exit $rc)"
[ "$rc" -eq 0 ] && [ "$(head -n 1 <<<"$out")" == true ] || exit 1
