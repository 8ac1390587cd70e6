// A local stand-in of the account service: the device sign-in, refresh, logout and
// library endpoints on 127.0.0.1 at a free port, with switches for failures and a
// record of every request. Started and stopped by the tests that need it:
//
//   import { startStandIn } from './stand-in.mjs'   (Vitest, Node scripts)
//   node stand-in.mjs --origin-file F [--catalog F.json] [--allow-origin O]
//                                                   (end-to-end cases; stops on SIGTERM)
//
// Control (not part of the service): POST /control/<name> with a JSON body:
//   switch {endpoint, status?, delayMs?, notJson?, times?}   a failure for the next answers
//   clear  {}                                               no failure switches
//   poll   {outcome: "approve" | "deny" | "expire"}         the outcome of the next poll
//   expire {}                                               every access token issued is expired
//   library {available}                                     the account's access to the library
//   requests {}                                             answers the record of requests
//   tokens {}                                               answers every token handed out
import { createServer } from 'node:http';
import { randomBytes } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';

export const endpoints = [
  '/api/app/device/start',
  '/api/app/device/poll',
  '/api/app/refresh',
  '/api/app/logout',
  '/api/app/library/status',
  '/api/app/library/list',
  '/api/app/library/file',
];

const hex = (n) => randomBytes(n).toString('hex');

/**
 * @param {object} [options]
 * @param {string} [options.allowOrigin] the page origin CORS answers name ("brevino://localhost")
 * @param {{id: string|number, title: string, composer?: string, arranger?: string, instruments?: string, file?: string, bytes?: Uint8Array}[]} [options.catalog]
 * @param {number} [options.pageSize]
 * @param {object} [options.start] fields of the start answer to give instead of the usual ones (a value undefined leaves the field out)
 * @param {number} [options.tokenSeconds] lifetime of an access token
 * @param {string} [options.email]
 * @param {() => number} [options.now] seconds since the epoch
 */
export async function startStandIn(options = {}) {
  const allowOrigin = options.allowOrigin ?? 'brevino://localhost';
  const catalog = options.catalog ?? [];
  const pageSize = options.pageSize ?? 10;
  const email = options.email ?? 'player@example.org';
  const tokenSeconds = options.tokenSeconds ?? 3600;
  const now = options.now ?? (() => Math.floor(Date.now() / 1000));
  const requests = [];
  const switches = new Map();
  const pairings = new Map(); // device code → {userCode, deviceId, outcome}
  const refreshTokens = new Map(); // refresh token → device id
  const accessTokens = new Map(); // access token → expiry
  const issued = []; // every token handed out
  let nextPoll = null;
  let available = options.available ?? true;

  const issueAccess = () => {
    const token = `at-${hex(16)}`;
    const expires = now() + tokenSeconds;
    accessTokens.set(token, expires);
    issued.push(token);
    return { token, expires };
  };
  const accessValid = (token) => typeof token === 'string' && (accessTokens.get(token) ?? 0) > now();

  function matches(item, q) {
    const needle = String(q ?? '').trim().toLowerCase();
    if (!needle) return true;
    return [item.title, item.composer, item.arranger, item.instruments].some((f) => typeof f === 'string' && f.toLowerCase().includes(needle));
  }

  const listed = ({ id, title, composer, arranger, instruments }) => ({ id, title, composer, arranger, instruments });

  /** The service's own answer: [status, JSON body or bytes]. */
  function answer(path, body) {
    switch (path) {
      case '/api/app/device/start': {
        const deviceCode = `dc-${hex(12)}`;
        const userCode = hex(2).toUpperCase() + '-' + hex(2).toUpperCase();
        pairings.set(deviceCode, { userCode, deviceId: body.device_id, outcome: 'pending' });
        const usual = { user_code: userCode, device_code: deviceCode, verify_url: `${origin}/verify?code=${userCode}`, interval: 1, expires_in: 600 };
        return [200, { ...usual, ...(options.start ?? {}) }];
      }
      case '/api/app/device/poll': {
        const pairing = pairings.get(body.device_code);
        if (!pairing) return [404, { error: 'unknown device code' }];
        if (nextPoll) {
          pairing.outcome = { approve: 'approved', deny: 'denied', expire: 'expired' }[nextPoll];
          nextPoll = null;
        }
        if (pairing.outcome !== 'approved') return [200, { status: pairing.outcome }];
        pairings.delete(body.device_code);
        const refresh = `rt-${hex(16)}`;
        refreshTokens.set(refresh, pairing.deviceId);
        issued.push(refresh);
        return [200, { status: 'approved', refresh_token: refresh, ...issueAccess(), email }];
      }
      case '/api/app/refresh':
        if (!refreshTokens.has(body.refresh_token) || refreshTokens.get(body.refresh_token) !== body.device_id) return [401, {}];
        return [200, { ...issueAccess(), email }];
      case '/api/app/logout':
        refreshTokens.delete(body.refresh_token);
        return [200, {}];
      case '/api/app/library/status':
        if (!accessValid(body.token)) return [401, {}];
        return [200, { available }];
      case '/api/app/library/list': {
        if (!accessValid(body.token)) return [401, {}];
        if (!available) return [403, {}];
        const found = catalog.filter((item) => matches(item, body.q));
        const pages = Math.max(1, Math.ceil(found.length / pageSize));
        const page = Math.min(Math.max(1, Number(body.page) || 1), pages);
        return [200, { items: found.slice((page - 1) * pageSize, page * pageSize).map(listed), page, pages }];
      }
      case '/api/app/library/file': {
        if (!accessValid(body.token)) return [401, {}];
        if (!available) return [403, {}];
        const item = catalog.find((i) => String(i.id) === String(body.id));
        if (!item) return [404, {}];
        return [200, item.bytes ?? readFileSync(item.file)];
      }
      default:
        return [404, {}];
    }
  }

  function control(name, body) {
    switch (name) {
      case 'switch':
        switches.set(body.endpoint, { ...body, times: body.times ?? Infinity });
        return {};
      case 'clear':
        switches.clear();
        return {};
      case 'poll':
        nextPoll = body.outcome;
        return {};
      case 'expire':
        for (const token of accessTokens.keys()) accessTokens.set(token, 0);
        return {};
      case 'library':
        available = !!body.available;
        return {};
      case 'requests':
        return requests;
      case 'tokens':
        return issued;
      default:
        return null;
    }
  }

  const cors = { 'Access-Control-Allow-Origin': allowOrigin, Vary: 'Origin' };

  function send(res, status, body, notJson = false) {
    if (body instanceof Uint8Array) {
      res.writeHead(status, { ...cors, 'Content-Type': 'application/octet-stream', 'Content-Length': body.byteLength });
      res.end(body);
      return;
    }
    const text = notJson ? '<html>not json</html>' : JSON.stringify(body);
    res.writeHead(status, { ...cors, 'Content-Type': notJson ? 'text/html' : 'application/json' });
    res.end(text);
  }

  const server = createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
      if (req.method === 'OPTIONS') {
        // Plain-text POSTs need no preflight; anything that asks for one is refused.
        res.writeHead(405, cors);
        res.end();
        return;
      }
      let body;
      const text = Buffer.concat(chunks).toString('utf8');
      try {
        body = text ? JSON.parse(text) : {};
      } catch {
        body = { unreadable: text };
      }
      if (path.startsWith('/control/')) {
        const result = control(path.slice('/control/'.length), body);
        send(res, result === null ? 404 : 200, result ?? {});
        return;
      }
      if (req.method !== 'POST') {
        send(res, path === '/verify' ? 200 : 405, {});
        return;
      }
      requests.push({ path, body, contentType: req.headers['content-type'] ?? null, origin: req.headers.origin ?? null, cookie: req.headers.cookie ?? null });
      const failure = switches.get(path);
      let status, result;
      let notJson = false;
      let delayMs = 0;
      if (failure && failure.times > 0) {
        failure.times -= 1;
        delayMs = failure.delayMs ?? 0;
        notJson = !!failure.notJson;
        if (failure.status !== undefined) [status, result] = [failure.status, {}];
      }
      if (status === undefined) [status, result] = answer(path, body);
      setTimeout(() => send(res, status, result, notJson && !(result instanceof Uint8Array)), delayMs);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    requests,
    control,
    stop: () => new Promise((resolve) => server.close(() => resolve())),
    /** Drops open keep-alive connections too, so that stopping never waits for a client. */
    close: () => {
      server.closeAllConnections?.();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}

// As a program: start, write the origin to a file, run until told to stop.
if (import.meta.url === `file://${process.argv[1]}`) {
  const arg = (name) => {
    const i = process.argv.indexOf(name);
    return i > 0 ? process.argv[i + 1] : undefined;
  };
  const catalogFile = arg('--catalog');
  const standIn = await startStandIn({
    allowOrigin: arg('--allow-origin'),
    catalog: catalogFile ? JSON.parse(readFileSync(catalogFile, 'utf8')) : [],
    pageSize: arg('--page-size') ? Number(arg('--page-size')) : undefined,
  });
  writeFileSync(arg('--origin-file') ?? '/dev/stdout', standIn.origin + '\n');
  const stop = () => void standIn.close().then(() => process.exit(0));
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}
