# The courier's channel is the bridge's alone: a page script that dispatches the events a
# courier could listen to (the old request and reply events, the port hand-over's) as
# any script can, sends nothing through it, is handed no port, sees no reply and cannot
# answer a command itself; the bridge's own commands still go and come back whole.
set -uo pipefail
cat >"$CASE_TMP/forge.js" <<'JS'
const ipc = window.__BREVINO_IPC__;
const names = ['brevino-ipc-request', 'brevino-ipc-reply', 'brevino-ipc-hello', 'brevino-ipc-port'];
const heard = [];
for (const name of names) {
  document.addEventListener(name, (e) => heard.push({ name, detail: e.detail ?? e.data ?? null, ports: e.ports?.length ?? 0 }), true);
}
const marker = 'forged-by-a-page-script';
const command = (id) => `${id}:${JSON.stringify({ cmd: 'plugin:event|emit', args: { event: marker }, headers: {} })}`;
// A command as the courier's request event used to carry it, for the first ids.
for (let id = 1; id <= 20; id++) document.dispatchEvent(new CustomEvent(names[0], { detail: command(id), cancelable: true }));
// Asking for the port again, and taking whatever is offered.
let handed = null;
const take = (e) => { if (e.ports?.length) { handed = e.ports; e.preventDefault(); } };
document.addEventListener(names[3], take);
document.dispatchEvent(new Event(names[2], { cancelable: true }));
document.removeEventListener(names[3], take);
// Answers for every id a command may have, before and while one waits, on the old reply
// event and through a port of the page's own offered as the courier's.
const forgeReplies = () => {
  for (let id = 1; id <= 200; id++) {
    document.dispatchEvent(new CustomEvent(names[1], { detail: `${id}:{"ok":true,"value":"forged"}` }));
  }
};
const own = new MessageChannel();
const toOwn = [];
own.port2.onmessage = (e) => toOwn.push(e.data);
document.dispatchEvent(new MessageEvent(names[3], { ports: [own.port1], cancelable: true }));
forgeReplies();
const pending = ipc.invoke('plugin:app|identifier');
forgeReplies();
const identifier = await pending;
// The courier takes commands in order: one sent after the forged ones has come back, so
// any forged one that went would be in the log by now.
const version = await ipc.invoke('plugin:app|version');
const sent = window.__ipcLog.filter((m) => JSON.stringify(m).includes(marker));
const replies = heard.filter((h) => JSON.stringify(h).includes('com.brevino.player'));
const checks = {
  identifier: identifier === 'com.brevino.player',
  version: version === '0.2.0',
  nothingSent: sent.length === 0,
  noPortHanded: handed === null,
  ownPortUnused: toOwn.length === 0,
  noReplySeen: replies.length === 0,
  onlyOwnEvents: heard.length === 20 + 1 + 1 + 400,
};
return Object.values(checks).every(Boolean) || { checks, identifier, version, sent, heard: heard.length, toOwn };
JS
out="$("$DRIVER" --init-script "$E2E_DIR/lib/page.js" --init-script "$E2E_DIR/lib/ipc-recorder.js" "$CASE_TMP/forge.js" 2>"$CASE_TMP/driver.log")"; rc=$?
echo "$out (exit $rc)"
[ "$rc" -eq 0 ] && [ "$out" == true ]
