# At start the page invokes "plugin:window|set_fullscreen" with {label: "main", value:
# false} exactly once, and never set_simple_fullscreen. The commands are seen by a
# document-start script that records what goes down the IPC channel. Bad arguments of
# the window's full-screen commands are refused.
set -uo pipefail
cat >"$CASE_TMP/check.js" <<'JS'
// The App's mount effects send it; a little later nothing more has come.
const fullscreenSent = () => window.__ipcLog.filter((m) => /fullscreen/.test(m.cmd));
for (const end = Date.now() + 20000; fullscreenSent().length === 0 && Date.now() < end; ) await new Promise((r) => setTimeout(r, 50));
await new Promise((r) => setTimeout(r, 500));
const ipc = window.__BREVINO_IPC__;
const sent = fullscreenSent();
const refused = async (args) => { try { await ipc.invoke('plugin:window|set_fullscreen', args); return false; } catch (e) { return /^invalid args/.test(String(e)); } };
const bad = [await refused({ label: 'main' }), await refused({ label: 'main', value: 'false' }), await refused({ value: false }),
  await refused({ label: 5, value: false }), await refused({ label: 'main', value: null })];
const isFull = await ipc.invoke('plugin:window|is_fullscreen', { label: 'main' });
let badQuery = false;
try { await ipc.invoke('plugin:window|is_fullscreen', { label: 7 }); } catch (e) { badQuery = /^invalid args/.test(String(e)); }
const ok = sent.length === 1 && sent[0].cmd === 'plugin:window|set_fullscreen' &&
  JSON.stringify(sent[0].args) === JSON.stringify({ label: 'main', value: false }) && bad.every(Boolean) && badQuery && isFull === false;
return ok || { sent, bad, badQuery, isFull };
JS
res="$("$DRIVER" --init-script "$E2E_DIR/lib/ipc-recorder.js" "$CASE_TMP/check.js")"; rc=$?
echo "$res (exit $rc)"
[ "$rc" -eq 0 ] && [ "$res" == true ]
