// Malformed messages straight to the channel get error answers, never a hang or a crash.
const h = window.webkit.messageHandlers.brevinoIpc;
const env = async (v) => JSON.parse(await h.postMessage(v));
const bad = ['not json', '{"args":{}}', '{"cmd":5,"key":"x"}', '[]', JSON.stringify({ cmd: 'quit' }),
  JSON.stringify({ cmd: 'quit', key: 'wrong' }), '['.repeat(100000), JSON.stringify({ cmd: 'quit', key: 'x', pad: 'a'.repeat(17 * 1024 * 1024) })];
const answers = [];
for (const m of bad) answers.push(await env(m));
const nonString = await env(42);
// Raw transport without the key, and with a bad args header.
const noKey = JSON.parse(await (await fetch('ipc://localhost/quit', { method: 'POST', body: new Uint8Array(1) })).text());
const alive = (await window.__BREVINO_IPC__.invoke('plugin:app|version')) === '0.2.0';
const ok = answers.every((a) => a.ok === false && typeof a.error === 'string') && nonString.ok === false &&
  noKey.ok === false && alive;
return ok || { answers, nonString, noKey, alive };
