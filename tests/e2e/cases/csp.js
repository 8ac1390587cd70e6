// The page's policy: other origins cannot be fetched, inline and foreign scripts are
// refused, data: images show, the account service origin is not blocked by the policy.
const violations = [];
document.addEventListener('securitypolicyviolation', (e) =>
  violations.push({ uri: e.blockedURI, directive: e.effectiveDirective || e.violatedDirective }));
const policy = (await fetch('./')).headers.get('content-security-policy') || '';
const connect = policy.split('; ').find((d) => d.startsWith('connect-src ')) || '';
const account = connect.split(' ').pop();

let fetchRefused = false;
try { await fetch('https://example.com/data.json'); } catch { fetchRefused = true; }

const inline = document.createElement('script');
inline.textContent = 'window.__inlineRan = true;';
document.head.append(inline);

const foreign = document.createElement('script');
foreign.src = 'https://example.com/x.js';
const foreignResult = await new Promise((r) => { foreign.onload = () => r('loaded'); foreign.onerror = () => r('refused'); document.head.append(foreign); });

const img = new Image();
img.src = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
const imgOk = await new Promise((r) => { img.onload = () => r(true); img.onerror = () => r(false); });

try { await fetch(account + '/api/app/library/status', { method: 'POST' }); } catch { /* no network here */ }
await new Promise((r) => setTimeout(r, 200));

const blocked = (prefix, dir) => violations.some((v) => (v.uri || '').startsWith(prefix) && v.directive.startsWith(dir));
const checks = {
  accountIsHttps: account.startsWith('https://'),
  fetchRefused,
  fetchViolation: blocked('https://example.com', 'connect-src'),
  inlineRefused: window.__inlineRan === undefined,
  inlineViolation: violations.some((v) => v.uri === 'inline' && v.directive.startsWith('script-src')),
  foreignRefused: foreignResult === 'refused' && blocked('https://example.com', 'script-src'),
  dataImage: imgOk,
  accountNotBlocked: !violations.some((v) => (v.uri || '').startsWith(account)),
};
return Object.values(checks).every(Boolean) || { checks, violations, policy };
