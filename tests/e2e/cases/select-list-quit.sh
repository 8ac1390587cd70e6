# Quitting as a list's item is chosen ends the program cleanly: the page opens the Demo
# list, chooses with Return and asks to quit at once, so that the list closes as the
# window is torn down; the program exits 0 every time, never by an abort. The two
# happen in one turn of the event loop only now and then, so the case tries six times.
set -uo pipefail
cat >"$CASE_TMP/open.js" <<'JS'
const ask = (name, message) => window.webkit.messageHandlers[name].postMessage(message);
const menus = async () => (await ask('brevinoDriverWindows', null)).filter((line) => line.menu);
await until(() => $('select.demo'), 20000);
const r = $('select.demo').getBoundingClientRect();
ask('brevinoDriverClick', [r.left + r.width / 2, r.top + r.height / 2]);
return await until(async () => (await menus()).length === 1, 20000);
JS
cat >"$CASE_TMP/choose-and-quit.js" <<'JS'
window.webkit.messageHandlers.brevinoDriverKey.postMessage({ window: null, key: 'Return' });
window.__BREVINO_IPC__.invoke('quit');
return true;
JS
failed=0
for try in 1 2 3 4 5 6; do
  out="$("$DRIVER" --script-timeout 60 --init-script "$E2E_DIR/lib/page.js" --clicks --keys --windows \
    "$CASE_TMP/open.js" "$CASE_TMP/choose-and-quit.js" 2>"$CASE_TMP/stderr-$try.log")"
  rc=$?
  echo "try $try: exit $rc, list opened: $(head -n 1 <<<"$out")"
  [ "$(head -n 1 <<<"$out")" == "true" ] || { echo "the list did not open"; failed=1; }
  [ "$rc" -eq 0 ] || failed=1
done
exit "$failed"
