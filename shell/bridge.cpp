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
    if (body === null) {
      if (!handler) throw 'the IPC channel is not available';
      return unwrap(await handler.postMessage(JSON.stringify({ cmd, args, headers, key: KEY })));
    }
    const h = new Headers(headers);
    h.set('X-Brevino-Ipc-Key', KEY);
    h.set('X-Brevino-Ipc-Args', encodeURIComponent(JSON.stringify(args)));
    if (!h.has('Content-Type')) h.set('Content-Type', 'application/octet-stream');
    const res = await fetch('ipc://localhost/' + encodeURIComponent(cmd), { method: 'POST', body, headers: h });
    return unwrap(await res.text());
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
