# A page script that wraps the globals the bridge uses (JSON.stringify, fetch, Headers,
# encodeURIComponent, events, Object.prototype getters) and listens to the bridge's own
# events before it invokes commands, on both transports and through a chunked upload,
# never sees the key.
set -uo pipefail
cat >"$CASE_TMP/spy.js" <<'JS'
const K = window.__ipcKey;
const seen = [];
const stringify = JSON.stringify;
let looking = false;
const text = (v) => {
  if (typeof v === 'string') return v;
  if (v instanceof Headers) return stringify([...v]);
  try { return stringify(v); } catch (_) { return String(v); }  // cyclic: its own text will do
};
const look = (v) => {
  if (looking) return;
  looking = true;
  seen.push(text(v));
  looking = false;
};
const wrap = (owner, name) => {
  const original = owner[name];
  owner[name] = function (...args) {
    for (const a of args) look(a);
    look(this);
    return Reflect.apply(original, this, args);
  };
};
wrap(JSON, 'stringify');
wrap(JSON, 'parse');
wrap(window, 'fetch');
wrap(window, 'encodeURIComponent');
wrap(Headers.prototype, 'set');
wrap(Headers.prototype, 'append');
wrap(String.prototype, 'slice');
wrap(Promise, 'all');
wrap(Map.prototype, 'set');
wrap(EventTarget.prototype, 'dispatchEvent');
wrap(EventTarget.prototype, 'addEventListener');
for (const type of ['brevino-ipc-request', 'brevino-ipc-reply', 'brevino-ipc-hello', 'brevino-ipc-port']) {
  document.addEventListener(type, (e) => look(e.detail), true);
  window.addEventListener(type, (e) => look(e.detail), true);
}
const names = ['signal', 'headers', 'window', 'toJSON', 'key', 'detail', 'cancelable', 'bubbles'];
for (const name of names) {
  Object.defineProperty(Object.prototype, name, { configurable: true, get() { look(this); return undefined; } });
}
const ipc = window.__BREVINO_IPC__;
const settle = async (...a) => { try { return await ipc.invoke(...a); } catch (e) { return e; } };
const version = await settle('plugin:app|version');
await settle('plugin:fs|write_file', new Uint8Array(16), { headers: { path: 'nowhere' } });
await settle('plugin:dialog|open', new Uint8Array(9 * 1048576 + 3));
for (const name of names) delete Object.prototype[name];
const leaked = seen.filter((s) => typeof s === 'string' && s.includes(K)).length;
return (version === '0.2.0' && seen.length > 0 && leaked === 0) || { version, seen: seen.length, leaked };
JS
res="$("$DRIVER" --ipc-key "$CASE_TMP/spy.js")"; rc=$?
echo "$res (exit $rc)"
[ "$rc" -eq 0 ] && [ "$res" == true ]
