// Application-wide events reach the page's listeners as {event, id, payload}, as the
// page's `listen` registers them; after unlisten nothing more arrives.
const ipc = window.__BREVINO_IPC__;
const got = [], other = [];
const eventId = await ipc.invoke('plugin:event|listen', { event: 'brevino://test', handler: ipc.transformCallback((m) => got.push(m)) });
await ipc.invoke('plugin:event|listen', { event: 'brevino://other', handler: ipc.transformCallback((m) => other.push(m)) });
const tick = () => new Promise((r) => setTimeout(r, 200));
await ipc.invoke('plugin:event|emit', { event: 'brevino://test', payload: { n: 1, text: 'Zoë \u2028 </script>' } });
await tick();
const first = JSON.stringify(got);
await ipc.invoke('plugin:event|unlisten', { event: 'brevino://test', eventId });
await ipc.invoke('plugin:event|emit', { event: 'brevino://test', payload: 2 });
await tick();
const refused = async (cmd, args) => { try { await ipc.invoke(cmd, args); return false; } catch (e) { return /^invalid/.test(String(e)); } };
const bad = [await refused('plugin:event|listen', { event: 'a b', handler: 1 }), await refused('plugin:event|listen', { event: 'x' }),
  await refused('plugin:event|emit', {}), await refused('plugin:event|unlisten', { event: 'x', eventId: 'one' })];
const ok = typeof eventId === 'number' && first === JSON.stringify([{ event: 'brevino://test', id: eventId, payload: { n: 1, text: 'Zoë \u2028 </script>' } }]) &&
  got.length === 1 && other.length === 0 && bad.every(Boolean);
return ok || { eventId, got, other, bad };
