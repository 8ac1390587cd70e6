// "/" and missing paths give /index.html with the policy; scripts carry the
// hashes named in script-src; the path is only ever a table key.
const index = await fetch('./');
const indexText = await index.text();
const policy = index.headers.get('content-security-policy') || '';
const scriptSrc = (policy.split('; ').find((d) => d.startsWith('script-src ')) || '').split(' ').slice(1);
const mainSrc = document.querySelector('script[type=module]').getAttribute('src');

const b64 = (buf) => btoa(String.fromCharCode(...new Uint8Array(buf)));
const main = await fetch(mainSrc);
const mainHash = `'sha256-${b64(await crypto.subtle.digest('SHA-256', await main.arrayBuffer()))}'`;

const same = async (path) => {
  const r = await fetch(path);
  return r.status === 200 && (await r.text()) === indexText && (r.headers.get('content-type') || '').startsWith('text/html');
};
const query = await fetch(mainSrc + '?v=1#x');
const css = document.querySelector('link[rel=stylesheet]');
const cssType = css ? (await fetch(css.getAttribute('href'))).headers.get('content-type') : 'text/css';

const checks = {
  rootIsIndex: index.status === 200 && indexText.includes('<div id="root"></div>') &&
    (index.headers.get('content-type') || '').startsWith('text/html'),
  crossoriginEmpty: indexText.includes('crossorigin=""'),
  explicitIndex: await same('./index.html'),
  missingIsIndex: await same('./no/such/file.js'),
  dotDotIsKey: await same('./%2e%2e/%2e%2e/etc/passwd'),
  encodedSlashIsKey: await same('./assets%2F..%2F..%2Fetc%2Fpasswd'),
  // 'self', then the hashes of the entry, its chunk, the recorder's audio worklet, the package reader's
  // worker and the recording worker.
  scriptSrc: scriptSrc[0] === "'self'" && scriptSrc.length === 6 && scriptSrc.every((s, i) => i === 0 || s.length === 53),
  mainHashFirst: scriptSrc[1] === mainHash,
  jsType: (main.headers.get('content-type') || '').startsWith('text/javascript'),
  queryIgnored: query.status === 200 && (query.headers.get('content-type') || '').startsWith('text/javascript'),
  cssType: (cssType || '').startsWith('text/css'),
};
return Object.values(checks).every(Boolean) || { checks, scriptSrc, mainHash, policy };
