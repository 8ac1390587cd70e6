// The page's configuration on the bridge: the account service origin compiled into the
// shell, the same one the page's policy lets it connect to, and not writable by the page.
const ipc = window.__BREVINO_IPC__;
const policy = (await fetch('./')).headers.get('content-security-policy') || '';
const connect = (policy.split('; ').find((d) => d.startsWith('connect-src ')) || '').split(' ');
const config = ipc.config;
const origin = config && config.accountServiceOrigin;
try {
  config.accountServiceOrigin = 'https://elsewhere.example';
} catch {
  // A frozen object refuses the write in strict code; the check below is what counts.
}
const descriptor = Object.getOwnPropertyDescriptor(ipc, 'config');
const checks = {
  isHttpsOrigin: typeof origin === 'string' && /^https:\/\/[A-Za-z0-9.-]+(:[0-9]+)?$/.test(origin),
  sameAsPolicy: connect.length > 1 && connect[connect.length - 1] === origin,
  frozen: Object.isFrozen(config),
  unchanged: config.accountServiceOrigin === origin,
  notReplaceable: descriptor !== undefined && descriptor.writable === false && descriptor.configurable === false,
};
return Object.values(checks).every(Boolean) || { checks, origin, policy };
