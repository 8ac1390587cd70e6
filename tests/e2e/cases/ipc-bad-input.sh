# Malformed and keyless messages get error answers, never a hang or a crash.
# In the page: no frame can reach the message handler, and a command too large for the
# shell is refused before it leaves the page. In the bridge's own world (what only the
# shell's courier could send): the key is compared before anything is read, a message over
# the bound is refused before it is converted, byte arrays go only the raw way; a command
# sent right after a keyless 16 MiB message is answered.
set -uo pipefail
cat >"$CASE_TMP/page.js" <<'JS'
const ipc = window.__BREVINO_IPC__;
const handlerIn = (w) => typeof (w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.brevinoIpc);
const frame = document.createElement('iframe');
await new Promise((resolve) => { frame.onload = resolve; frame.srcdoc = '<p>x</p>'; document.body.appendChild(frame); });
const settle = async (...a) => { try { return await ipc.invoke(...a); } catch (e) { return e; } };
const checks = {
  noHandler: handlerIn(window) === 'undefined',
  noHandlerInAFrame: handlerIn(frame.contentWindow) === 'undefined',
  noBridgeInAFrame: frame.contentWindow.__BREVINO_IPC__ === undefined,
  tooLarge: (await settle('plugin:app|version', { pad: 'a'.repeat(16 * 1024 * 1024) })) === 'invalid IPC message: too large',
  notAName: (await settle(42)) === 'invoke: the command name must be a string',
  alive: (await settle('plugin:app|version')) === '0.2.0',
};
frame.remove();
return Object.values(checks).every(Boolean) || checks;
JS
cat >"$CASE_TMP/world.js" <<'JS'
const h = window.webkit.messageHandlers.brevinoIpc;
const env = async (v) => JSON.parse(await h.postMessage(v));
const keyed = (rest) => '{"key":"' + ipcKey + '",' + rest;
const MiB = 1024 * 1024;
const rows = [
  ['not JSON', 'not json', /unknown origin/],
  ['no key', '{"args":{}}', /unknown origin/],
  ['the key last', JSON.stringify({ cmd: 'plugin:app|version', key: ipcKey }), /unknown origin/],
  ['a wrong key', JSON.stringify({ key: 'wrong', cmd: 'quit' }), /unknown origin/],
  ['an array', '[]', /unknown origin/],
  ['keyless, then not JSON', '{"key":"nope",' + '['.repeat(100000), /unknown origin/],
  ['keyed 17 MiB', keyed('"cmd":"quit","pad":"' + 'a'.repeat(17 * MiB) + '"}'), /too large/],
  ['keyed, then not JSON', keyed('"cmd":'), /not JSON/],
  ['keyed, nested too deeply', keyed('"cmd":"quit","args":' + '['.repeat(100000) + '}'), /nested too deeply/],
  ['keyed, a number for cmd', keyed('"cmd":5}'), /cmd must be a string/],
  ['a number', 42, /expected a JSON string/],
  ['bytes', new Uint8Array(16), /expected a JSON string/],
  ['text and bytes', { m: keyed('"cmd":"plugin:app|version"}'), b: new Uint8Array(16) }, /expected a JSON string/],
];
const wrong = [];
for (const [name, message, expected] of rows) {
  const answer = await env(message);
  if (answer.ok !== false || !expected.test(String(answer.error))) wrong.push({ name, answer });
}
// A command right behind a keyless message of 16 MiB is answered.
const flood = env('{"key":"nope","cmd":"quit","pad":"' + 'b'.repeat(16 * MiB - 64) + '"}');
const after = await env(keyed('"cmd":"plugin:app|version"}'));
const flooded = await flood;
const ok = wrong.length === 0 && after.ok === true && after.value === '0.2.0' && /too large/.test(flooded.error);
return ok || { wrong, after, flooded };
JS
out="$("$DRIVER" "$CASE_TMP/page.js")"; rc=$?
echo "page: $out (exit $rc)"
[ "$rc" -eq 0 ] && [ "$out" == true ] || exit 1
# The raw way needs the key first too.
cat >"$CASE_TMP/raw.js" <<'JS'
const noKey = JSON.parse(await (await fetch('ipc://localhost/quit', { method: 'POST', body: new Uint8Array(1) })).text());
return (noKey.ok === false && /unknown origin/.test(noKey.error)) || noKey;
JS
out="$("$DRIVER" "$CASE_TMP/raw.js")"; rc=$?
echo "raw: $out (exit $rc)"
[ "$rc" -eq 0 ] && [ "$out" == true ] || exit 1
out="$("$DRIVER" --ipc-key --bridge-world "$CASE_TMP/world.js")"; rc=$?
echo "bridge world: $out (exit $rc)"
[ "$rc" -eq 0 ] && [ "$out" == true ]
