#include "shell/bridge.hpp"

#include <nlohmann/json.hpp>

namespace brevino::shell {
namespace {

constexpr const char* kBridgeTemplate = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__BREVINO_IPC__')) return;
  const KEY = @KEY@;
  const LABEL = @LABEL@;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brevinoIpc;
  const isBytes = (v) => v instanceof ArrayBuffer || ArrayBuffer.isView(v);
  function plainHeaders(h) {
    const out = {};
    if (!h) return out;
    if (typeof Headers !== 'undefined' && h instanceof Headers) { h.forEach((v, k) => { out[k] = v; }); return out; }
    for (const k of Object.keys(h)) out[k] = String(h[k]);
    return out;
  }
  function unwrap(text) {
    const r = JSON.parse(text);
    if (r.ok) return r.value;
    throw r.error;
  }
  async function invoke(cmd, args, options) {
    if (typeof cmd !== 'string') throw 'invoke: the command name must be a string';
    if (args === undefined || args === null) args = {};
    const opts = options || {};
    const headers = plainHeaders(opts.headers);
    let body = null;
    if (isBytes(args)) { body = args; args = {}; } else if (isBytes(opts.body)) { body = opts.body; }
    if (!handler) throw 'the IPC channel is not available';
    const m = JSON.stringify({ cmd, args, headers, key: KEY });
    if (body === null) return unwrap(await handler.postMessage(m));
    return viaFetch(cmd, args, headers, body);
  }
  // Raw bodies: POSTs of the bytes to the ipc scheme. Up to 8 MiB in one request; larger
  // bodies in 8 MiB chunks, four in flight, then the command's own request names the
  // upload (WebKit moves several medium requests far faster than one huge one).
  const CHUNK = 8 * 1048576, IN_FLIGHT = 4;
  async function post(path, body, headers) {
    const res = await fetch('ipc://localhost/' + path, { method: 'POST', body, headers });
    return unwrap(await res.text());
  }
  function uploadId() {
    const b = new Uint8Array(12);
    crypto.getRandomValues(b);
    return Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
  }
  async function viaFetch(cmd, args, headers, body) {
    const bytes = body instanceof ArrayBuffer ? new Uint8Array(body) : new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
    const h = new Headers(headers);
    h.set('X-Brevino-Ipc-Key', KEY);
    h.set('X-Brevino-Ipc-Args', encodeURIComponent(JSON.stringify(args)));
    if (!h.has('Content-Type')) h.set('Content-Type', 'application/octet-stream');
    if (bytes.byteLength <= CHUNK) {
      h.set('X-Brevino-Ipc-Length', String(bytes.byteLength));
      return post(encodeURIComponent(cmd), bytes, h);
    }
    const id = uploadId();
    let next = 0, failed = false;
    const worker = async () => {
      while (!failed && next < bytes.byteLength) {
        const at = next;
        next += CHUNK;
        const part = bytes.subarray(at, at + CHUNK);
        try {
          await post('.upload', part, {
            'X-Brevino-Ipc-Key': KEY, 'X-Brevino-Ipc-Upload': id, 'X-Brevino-Ipc-Offset': String(at),
            'X-Brevino-Ipc-Total': String(bytes.byteLength), 'X-Brevino-Ipc-Length': String(part.byteLength),
            'Content-Type': 'application/octet-stream',
          });
        } catch (e) { failed = true; throw e; }
      }
    };
    await Promise.all(Array.from({ length: IN_FLIGHT }, worker));
    h.set('X-Brevino-Ipc-Upload', id);
    return post(encodeURIComponent(cmd), null, h);
  }
  // Page functions that native code calls back by number (event listeners).
  const callbacks = new Map();
  let nextCallback = 1;
  function transformCallback(callback, once) {
    if (typeof callback !== 'function') throw 'transformCallback: expected a function';
    const id = nextCallback++;
    callbacks.set(id, { callback, once: once === true });
    return id;
  }
  function runCallback(id, message) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.callback(message);
  }
  const metadata = Object.freeze({
    currentWindow: Object.freeze({ label: LABEL }),
    currentWebview: Object.freeze({ label: LABEL, windowLabel: LABEL }),
  });
  Object.defineProperty(window, '__BREVINO_IPC__', {
    value: Object.freeze({ invoke, transformCallback, runCallback, metadata }),
    writable: false, enumerable: false, configurable: false,
  });
})();
)JS";

void replace(std::string& s, std::string_view what, const std::string& with) {
  const auto at = s.find(what);
  if (at != std::string::npos) s.replace(at, what.size(), with);
}

}  // namespace

std::string bridge_script(std::string_view ipc_key, std::string_view window_label) {
  std::string s = kBridgeTemplate;
  replace(s, "@KEY@", nlohmann::json(std::string(ipc_key)).dump());
  replace(s, "@LABEL@", nlohmann::json(std::string(window_label)).dump());
  return s;
}

}  // namespace brevino::shell
