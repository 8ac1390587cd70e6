// Plugin commands outside the resolved capability never reach a plugin; both transports.
const ipc = window.__BREVINO_IPC__;
const reject = async (...a) => { try { await ipc.invoke(...a); return 'resolved'; } catch (e) { return e; } };
const checks = {
  message: (await reject('plugin:dialog|message', { message: 'hi' })) === 'Command plugin:dialog|message not allowed by ACL',
  unknownPlugin: (await reject('plugin:nope|x', {})) === 'Command plugin:nope|x not allowed by ACL',
  rawBody: (await reject('plugin:dialog|open', new Uint8Array([1, 2, 3]))) === 'Command plugin:dialog|open not allowed by ACL',
  grantedReachesThePlugin: String(await reject('plugin:dialog|save', { options: 5 })).startsWith('invalid args `options`'),
  appCommandNotFound: (await reject('nothing', {})) === 'Command nothing not found',
};
return Object.values(checks).every(Boolean) || checks;
