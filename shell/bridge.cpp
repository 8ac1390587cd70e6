/*
 * Builds the JavaScript injected into the app's pages. bridge_script fills a template that defines
 * a frozen, non-configurable global with invoke, callback registration, window metadata and page
 * configuration. bridge_page_script wraps a page script so it runs only when that global exists.
 * fill replaces placeholders in one pass, and values are inserted as JSON text.
 */
#include "shell/bridge.hpp"

#include <map>

#include "config/endpoints.hpp"
#include "shell/link.hpp"

namespace brevino::shell {
namespace {

// The early return on an existing global makes a second injection a no-op. invoke sends JSON
// messages to the WebKit handler and byte bodies as POSTs. Four workers share `next`, so a 20 MiB
// body goes as parts at 0, 8 and 16 MiB, the last being 4 MiB, followed by the command request
// naming the upload id. A failed part stops further parts and rejects the call.
constexpr const char* kBridgeTemplate = R"JS((function () {
  'use strict';
  const GLOBAL = @GLOBAL@;
  if (Object.prototype.hasOwnProperty.call(window, GLOBAL)) return;
  const KEY = @KEY@;
  const LABEL = @LABEL@;
  const CONFIG = @CONFIG@;
  const H = @HEADERS@;
  const UPLOAD_PATH = @UPLOAD_PATH@;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[@HANDLER@];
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
    const res = await fetch(@IPC_ORIGIN@ + '/' + path, { method: 'POST', body, headers });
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
    h.set(H.key, KEY);
    h.set(H.args, encodeURIComponent(JSON.stringify(args)));
    if (!h.has('Content-Type')) h.set('Content-Type', 'application/octet-stream');
    if (bytes.byteLength <= CHUNK) {
      h.set(H.length, String(bytes.byteLength));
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
          await post(UPLOAD_PATH, part, {
            [H.key]: KEY, [H.upload]: id, [H.offset]: String(at),
            [H.total]: String(bytes.byteLength), [H.length]: String(part.byteLength),
            'Content-Type': 'application/octet-stream',
          });
        } catch (e) { failed = true; throw e; }
      }
    };
    await Promise.all(Array.from({ length: IN_FLIGHT }, worker));
    h.set(H.upload, id);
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
  Object.defineProperty(window, GLOBAL, {
    value: Object.freeze({ invoke, transformCallback, runCallback, metadata, config: Object.freeze(CONFIG) }),
    writable: false, enumerable: false, configurable: false,
  });
})();
)JS";

// Page code gets the bridge global as ipc, and the body is skipped when no bridge was injected.
// BODY is inserted verbatim, not as a literal.
constexpr const char* kPageScriptTemplate = R"JS((function (ipc) {
  'use strict';
  if (!ipc) return;
@BODY@})(window[@GLOBAL@]);
)JS";

// Replaces each @NAME@ of `values` in one pass, so that no inserted value is read again.
std::string fill(std::string_view text, const std::map<std::string_view, std::string>& values) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const auto open = text.find('@', at);
    const auto close = open == std::string_view::npos ? open : text.find('@', open + 1);
    // With no pair of @ left, the rest is copied as it is, including a lone @.
    if (close == std::string_view::npos) break;
    const auto it = values.find(text.substr(open + 1, close - open - 1));
    // For an unknown name, the opening @ is kept and the scan resumes right after it, so the
    // closing @ can open the next placeholder: in "a@b@KEY@" only @KEY@ is replaced.
    if (it == values.end()) {
      out.append(text.substr(at, open + 1 - at));
      at = open + 1;
      continue;
    }
    // Inserted values are skipped over, so an @ inside a value, such as a configuration string, is
    // never read as a placeholder.
    out.append(text.substr(at, open - at)).append(it->second);
    at = close + 1;
  }
  out.append(text.substr(at));
  return out;
}

// Quoted and escaped JSON string text, placed in the script as a string literal.
std::string literal(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

}  // namespace

std::string bridge_script(std::string_view ipc_key, std::string_view window_label, const nlohmann::json& page_config) {
  nlohmann::json headers = nlohmann::json::object();
  // The script reads H.key, H.args, H.length, H.upload, H.offset and H.total from this object, so
  // link::kHeaders must provide those names.
  for (const auto& [name, header] : link::kHeaders) headers[std::string(name)] = header;
  // ASCII-only JSON is a valid script literal whatever the configuration holds.
  const auto ascii = [](const nlohmann::json& j) { return j.dump(-1, ' ', true); };
  // Key and label go in as string literals, and configuration and headers as ASCII-only JSON. The
  // page sends the key back with every message and upload.
  return fill(kBridgeTemplate, {{"GLOBAL", literal(link::kBridgeGlobal)},
                                {"HANDLER", literal(link::kMessageHandler)},
                                {"HEADERS", ascii(headers)},
                                {"IPC_ORIGIN", literal(config::kIpcLocalOrigin)},
                                {"UPLOAD_PATH", literal(link::kUploadPath)},
                                {"KEY", literal(ipc_key)},
                                {"LABEL", literal(window_label)},
                                {"CONFIG", ascii(page_config)}});
}

std::string bridge_page_script(std::string_view body) {
  // BODY is filled in the same single pass, so any @GLOBAL@ text inside the page body is left as
  // written.
  return fill(kPageScriptTemplate, {{"BODY", std::string(body)}, {"GLOBAL", literal(link::kBridgeGlobal)}});
}

}  // namespace brevino::shell
