/*
 * Builds the three scripts the shell injects by filling @NAME@ placeholders in fixed JavaScript
 * templates: the page's bridge, the courier in the bridge's script world, and a wrapper that runs
 * a page script with the bridge object. Each public function hands fill a map from placeholder
 * name to text that is already valid script source: strings pass through literal as JSON string
 * literals, counts go in as decimal digits, and JSON objects go in as ASCII-only JSON. The bridge
 * and the courier take their hello and port event names from the same link constants. If these
 * differed, the courier's port would never be handed over, and every JSON command would reject.
 */
#include "shell/ipc/bridge.hpp"

#include <cctype>
#include <map>

#include "config/endpoints.hpp"
#include "shell/ipc/ipc_message.hpp"
#include "shell/ipc/link.hpp"

namespace brevino::shell {
namespace {

// Everything the bridge calls is taken once, at injection, before any page script runs,
// and whatever carries the key is built from null-prototype objects: a page that later
// replaces a global, a prototype method or an Object.prototype getter never sees it.
constexpr const char* kBridgeTemplate = R"JS((function () {
  'use strict';
  const GLOBAL = @GLOBAL@;
  const O = Object, apply = Reflect.apply, freeze = O.freeze, keys = O.keys;
  const defineProperty = O.defineProperty, getPrototypeOf = O.getPrototypeOf;
  const getter = (proto, name) => O.getOwnPropertyDescriptor(proto, name).get;
  if (apply(O.prototype.hasOwnProperty, window, [GLOBAL])) return;
  const KEY = @KEY@;
  const LABEL = @LABEL@;
  const CONFIG = @CONFIG@;
  const H = @HEADERS@;
  const PREFIX = @PREFIX@;
  const UPLOAD_PATH = @UPLOAD_PATH@;
  const IPC_ORIGIN = @IPC_ORIGIN@;
  const stringify = JSON.stringify, parse = JSON.parse, Str = String, encode = encodeURIComponent;
  const lowerCase = String.prototype.toLowerCase, startsWith = String.prototype.startsWith;
  const slice = String.prototype.slice;
  const doFetch = window.fetch, responseText = Response.prototype.text;
  const HeadersType = typeof Headers === 'function' ? Headers : null;
  const headersForEach = HeadersType && HeadersType.prototype.forEach;
  const AB = ArrayBuffer, U8 = Uint8Array, isView = AB.isView, DV = DataView;
  const typed = getPrototypeOf(U8.prototype), subarray = typed.subarray;
  const typedBuffer = getter(typed, 'buffer'), typedOffset = getter(typed, 'byteOffset');
  const typedLength = getter(typed, 'byteLength');
  const viewBuffer = getter(DV.prototype, 'buffer'), viewOffset = getter(DV.prototype, 'byteOffset');
  const viewLength = getter(DV.prototype, 'byteLength');
  const cryptoObject = crypto, getRandomValues = crypto.getRandomValues;
  // JSON commands go to the courier in the bridge's script world, the only world where the
  // message handler exists, through a message port that it hands over at document start,
  // before any page script runs: no page script can reach the port, send through it, or
  // see or answer what comes back.
  const HELLO = @HELLO@, PORT = @PORT@;
  const doc = document, PromiseType = Promise, EventType = Event;
  const dispatch = EventTarget.prototype.dispatchEvent, listen = EventTarget.prototype.addEventListener;
  const unlisten = EventTarget.prototype.removeEventListener, cancel = EventType.prototype.preventDefault;
  const portsOf = getter(MessageEvent.prototype, 'ports'), dataOf = getter(MessageEvent.prototype, 'data');
  const PortType = MessagePort, post = PortType.prototype.postMessage;
  const onMessage = O.getOwnPropertyDescriptor(PortType.prototype, 'onmessage').set;
  const indexOf = String.prototype.indexOf;
  const MapType = Map, mapGet = Map.prototype.get, mapSet = Map.prototype.set, mapDelete = Map.prototype.delete;
  const waiting = new MapType();
  let nextRequest = 1, port = null;
  function answered(e) {
    const d = apply(dataOf, e, []);
    if (typeof d !== 'string') return;
    const colon = apply(indexOf, d, [':']);
    const id = +apply(slice, d, [0, colon]);
    const resolve = apply(mapGet, waiting, [id]);
    if (colon < 1 || !resolve) return;
    apply(mapDelete, waiting, [id]);
    resolve(apply(slice, d, [colon + 1]));
  }
  function take(e) {
    const ports = apply(portsOf, e, []);
    if (port !== null || !ports || ports.length !== 1 || !(ports[0] instanceof PortType)) return;
    port = ports[0];
    apply(cancel, e, []);
    apply(unlisten, doc, [PORT, take]);
    apply(onMessage, port, [answered]);
  }
  apply(listen, doc, [PORT, take]);
  apply(dispatch, doc, [new EventType(HELLO)]);
  function send(text) {
    return new PromiseType((resolve, reject) => {
      if (port === null) {
        reject('the IPC channel is not available');
        return;
      }
      const id = nextRequest++;
      apply(mapSet, waiting, [id, resolve]);
      apply(post, port, [Str(id) + ':' + text]);
    });
  }
  // A Blob body is read a chunk at a time, so a large one is never copied whole into the page;
  // the chunks go as bytes (WebKit's scheme handler crashes reading a Blob request body).
  const BlobType = typeof Blob === 'function' ? Blob : null;
  const blobSlice = BlobType && BlobType.prototype.slice, blobSize = BlobType && getter(BlobType.prototype, 'size');
  const blobBytes = BlobType && BlobType.prototype.arrayBuffer;
  const isBlob = (v) => BlobType !== null && v instanceof BlobType;
  const isBytes = (v) => v instanceof AB || isView(v) || isBlob(v);
  // The caller's headers as a null-prototype record, without the shell's own.
  function plainHeaders(h) {
    const out = { __proto__: null };
    const add = (v, k) => {
      const name = apply(lowerCase, Str(k), []);
      if (!apply(startsWith, name, [PREFIX])) out[name] = Str(v);
    };
    if (!h) return out;
    if (HeadersType && h instanceof HeadersType) {
      apply(headersForEach, h, [add]);
      return out;
    }
    const names = keys(h);
    for (let i = 0; i < names.length; i++) add(h[names[i]], names[i]);
    return out;
  }
  function unwrap(text) {
    const r = parse(text);
    if (r.ok) return r.value;
    throw r.error;
  }
  async function invoke(cmd, args, options) {
    if (typeof cmd !== 'string') throw 'invoke: the command name must be a string';
    if (args === undefined || args === null) args = {};
    const opts = options || {};
    const headers = plainHeaders(opts.headers);
    const stream = typeof args === 'object' ? apply(weakGet, streams, [args]) : undefined;
    if (stream !== undefined) return viaStream(cmd, stream, headers);
    let body = null;
    if (isBytes(args)) { body = args; args = {}; } else if (isBytes(opts.body)) { body = opts.body; }
    if (body !== null) return viaFetch(cmd, args, headers, body);
    return unwrap(await send(stringify({ __proto__: null, cmd, args, headers })));
  }
  // Raw bodies: POSTs of the bytes to the ipc scheme. Up to 8 MiB in one request; larger
  // bodies in 8 MiB chunks, four in flight, then the command's own request names the
  // upload (WebKit moves several medium requests far faster than one huge one).
  const CHUNK = @CHUNK@;
  async function postBody(path, body, headers) {
    const init = { __proto__: null, method: 'POST', body, headers };
    const res = await apply(doFetch, window, [IPC_ORIGIN + '/' + path, init]);
    return unwrap(await apply(responseText, res, []));
  }
  const HEX = '0123456789abcdef';
  function uploadId() {
    const b = new U8(12);
    apply(getRandomValues, cryptoObject, [b]);
    let id = '';
    for (let i = 0; i < 12; i++) id += HEX[b[i] >> 4] + HEX[b[i] & 15];
    return id;
  }
  function asBytes(body) {
    if (isBlob(body)) return body;
    if (body instanceof AB) return new U8(body);
    if (body instanceof DV) return new U8(apply(viewBuffer, body, []), apply(viewOffset, body, []), apply(viewLength, body, []));
    return new U8(apply(typedBuffer, body, []), apply(typedOffset, body, []), apply(typedLength, body, []));
  }
  async function viaFetch(cmd, args, headers, body) {
    const bytes = asBytes(body);
    const blob = isBlob(bytes);
    const size = blob ? apply(blobSize, bytes, []) : apply(typedLength, bytes, []);
    const part = async (at) => blob
      ? new U8(await apply(blobBytes, apply(blobSlice, bytes, [at, at + CHUNK]), []))
      : apply(subarray, bytes, [at, at + CHUNK]);
    const h = headers;
    h[H.key] = KEY;
    h[H.args] = encode(stringify(args));
    if (!('content-type' in h)) h['content-type'] = 'application/octet-stream';
    if (size <= CHUNK) {
      h[H.length] = Str(size);
      return postBody(encode(cmd), await part(0), h);
    }
    const id = uploadId();
    let next = 0, failed = false;
    const worker = async () => {
      while (!failed && next < size) {
        const at = next;
        next += CHUNK;
        const chunkHeaders = { __proto__: null, 'content-type': 'application/octet-stream' };
        chunkHeaders[H.key] = KEY;
        chunkHeaders[H.upload] = id;
        chunkHeaders[H.offset] = Str(at);
        chunkHeaders[H.total] = Str(size);
        chunkHeaders[H.length] = Str((at + CHUNK < size ? at + CHUNK : size) - at);
        try {
          await postBody(UPLOAD_PATH, await part(at), chunkHeaders);
        } catch (e) { failed = true; throw e; }
      }
    };
    // Awaited one by one rather than through Promise.all, which looks methods up anew.
    const runs = [worker(), worker(), worker(), worker()];
    let error = null;
    for (let i = 0; i < runs.length; i++) {
      try { await runs[i]; } catch (e) { if (error === null) error = { e }; }
    }
    if (error !== null) throw error.e;
    h[H.upload] = id;
    return postBody(encode(cmd), null, h);
  }
  // A body written while it is made (a take): writes at their places, at most a chunk a
  // request, one after another as the caller awaits them; then one command names it, or it
  // is dropped. Its id stays here: the handle is only a key into this table.
  const WeakMapType = WeakMap, weakGet = WeakMap.prototype.get, weakSet = WeakMap.prototype.set;
  const floor = Math.floor;
  const streams = new WeakMapType();
  function streamHeaders(state) {
    const h = { __proto__: null, 'content-type': 'application/octet-stream' };
    h[H.key] = KEY;
    h[H.upload] = state.id;
    h[H.stream] = '1';
    return h;
  }
  function openUpload() {
    const state = { __proto__: null, id: uploadId(), end: 0, length: -1, closed: false };
    async function write(body, position) {
      if (state.closed) throw 'the upload is closed';
      if (!isBytes(body) || isBlob(body)) throw 'write: expected bytes';
      const at = +position;
      if (!(at >= 0) || floor(at) !== at) throw 'write: expected a position';
      const bytes = asBytes(body);
      const size = apply(typedLength, bytes, []);
      for (let done = 0; done < size; done += CHUNK) {
        const n = size - done < CHUNK ? size - done : CHUNK;
        const h = streamHeaders(state);
        h[H.offset] = Str(at + done);
        h[H.length] = Str(n);
        await postBody(UPLOAD_PATH, apply(subarray, bytes, [done, done + n]), h);
        if (at + done + n > state.end) state.end = at + done + n;
      }
    }
    // The body ends here, short of its furthest write (what came after is not kept).
    function end(length) {
      const n = +length;
      if (!(n >= 0) || floor(n) !== n || n > state.end) throw 'end: expected a length within what was written';
      state.length = n;
    }
    async function drop() {
      if (state.closed) return;
      state.closed = true;
      const h = streamHeaders(state);
      h[H.drop] = '1';
      h[H.length] = '0';
      await postBody(UPLOAD_PATH, null, h);
    }
    const handle = freeze({ __proto__: null, write, end, drop });
    apply(weakSet, streams, [handle, state]);
    return handle;
  }
  async function viaStream(cmd, state, headers) {
    if (state.closed) throw 'the upload is closed';
    state.closed = true;
    const h = headers;
    h[H.key] = KEY;
    h[H.args] = encode(stringify({}));
    h[H.upload] = state.id;
    h[H.stream] = '1';
    h[H.total] = Str(state.length >= 0 ? state.length : state.end);
    return postBody(encode(cmd), null, h);
  }
  // Page functions that native code calls back by number (event listeners).
  const callbacks = new MapType();
  let nextCallback = 1;
  function transformCallback(callback, once) {
    if (typeof callback !== 'function') throw 'transformCallback: expected a function';
    const id = nextCallback++;
    apply(mapSet, callbacks, [id, { __proto__: null, callback, once: once === true }]);
    return id;
  }
  function runCallback(id, message) {
    const entry = apply(mapGet, callbacks, [id]);
    if (!entry) return;
    if (entry.once) apply(mapDelete, callbacks, [id]);
    entry.callback(message);
  }
  const metadata = freeze({
    currentWindow: freeze({ label: LABEL }),
    currentWebview: freeze({ label: LABEL, windowLabel: LABEL }),
  });
  defineProperty(window, GLOBAL, {
    value: freeze({ invoke, openUpload, transformCallback, runCallback, metadata, config: freeze(CONFIG) }),
    writable: false, enumerable: false, configurable: false,
  });
})();
)JS";

// The courier, in the bridge's script world: it hands the page's bridge one end of a
// message channel, once, at document start (the bridge, injected there too, asks for it
// before any page script can), takes the JSON commands that come through it, refuses one
// longer than the shell reads before it crosses to the shell, and adds the key in front,
// where the shell compares it before it reads anything else.
constexpr const char* kCourierTemplate = R"JS((function () {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[@HANDLER@];
  if (!handler) return;
  const HELLO = @HELLO@, PORT = @PORT@, MAX = @MAX@;
  const PREFIX = '{"key":' + @KEY_JSON@ + ',';
  const refusal = (error) => JSON.stringify({ ok: false, error });
  const channel = new MessageChannel();
  const mine = channel.port1;
  const answer = (id, text) => mine.postMessage(id + ':' + text);
  mine.onmessage = (e) => {
    const d = e.data;
    const colon = typeof d === 'string' ? d.indexOf(':') : -1;
    if (colon < 1) return;
    const id = d.slice(0, colon);
    const body = d.slice(colon + 1);
    if (body[0] !== '{') {
      answer(id, refusal('invalid IPC message: expected an object'));
      return;
    }
    if (body.length + PREFIX.length > MAX) {
      answer(id, refusal('invalid IPC message: too large'));
      return;
    }
    handler.postMessage(PREFIX + body.slice(1)).then((reply) => answer(id, reply),
      (error) => answer(id, refusal(String(error))));
  };
  // Offered while the document is only starting (no page script has run), and handed once:
  // the bridge takes it by cancelling the offer.
  const starting = () => { const root = document.documentElement; return !root || !root.firstChild; };
  const offer = () => {
    const taken = starting() && !document.dispatchEvent(new MessageEvent(PORT, { cancelable: true, ports: [channel.port2] }));
    if (taken) document.removeEventListener(HELLO, offer);
    return taken;
  };
  if (!offer()) document.addEventListener(HELLO, offer);
})();
)JS";

// The page's code replaces @BODY@ as raw source inside a function whose ipc parameter is the
// window's bridge property, read by its global name. When that property is missing, ipc is
// undefined and the function returns before the body runs. The body's own declarations are local
// to this function, so they do not become globals of the page.
constexpr const char* kPageScriptTemplate = R"JS((function (ipc) {
  'use strict';
  if (!ipc) return;
@BODY@})(window[@GLOBAL@]);
)JS";

// Replaces each @NAME@ of `values` in one pass, so that no inserted value is read again.
std::string fill(std::string_view text, const std::map<std::string_view, std::string>& values) {
  std::string out;
  std::size_t at = 0;
  // Each pass takes the next '@' after at, and the next '@' after that, as a candidate
  // placeholder; once no closing '@' is left, the loop stops. Only the template is scanned, never
  // out, so an inserted value that itself contains @NAME@ is left as it is.
  while (true) {
    const auto open = text.find('@', at);
    const auto close = open == std::string_view::npos ? open : text.find('@', open + 1);
    if (close == std::string_view::npos) break;
    const auto it = values.find(text.substr(open + 1, close - open - 1));
    // An unknown name copies the text only through its opening '@' and restarts just after it, so
    // its closing '@' may open the next placeholder. Example: in "a@b@KEY@" with KEY known, the
    // first pass finds "b", copies "a@" and sets at to 2. The next pass finds "KEY" between
    // positions 3 and 7, appends "b" and the value, and sets at to 8.
    if (it == values.end()) {
      out.append(text.substr(at, open + 1 - at));
      at = open + 1;
      continue;
    }
    // A known name appends the text before its opening '@' and then the value, dropping both '@'
    // signs, and resumes after the closing one.
    out.append(text.substr(at, open - at)).append(it->second);
    at = close + 1;
  }
  // The tail after the last replaced placeholder is copied unchanged, including a lone '@', or the
  // whole text when it has no '@'.
  out.append(text.substr(at));
  return out;
}

// Dumping a JSON string gives its text in double quotes, with quotes, backslashes and control
// characters escaped, so it can stand as a script string literal. Non-ASCII characters stay as
// they are, and with the library's default error handling a text that is not valid UTF-8 makes
// dump throw.
std::string literal(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

// Lowers byte by byte with std::tolower under the current locale. Each byte goes through unsigned
// char because passing a negative char to std::tolower is undefined; bytes with no lowercase form
// are kept.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// LABEL, which the page reads back as metadata.currentWindow.label and as currentWebview.label and
// windowLabel, is this window's label, so each window gets its own script. The result also holds
// the IPC key in plain text.
std::string bridge_script(std::string_view ipc_key, std::string_view window_label, const nlohmann::json& page_config) {
  nlohmann::json headers = nlohmann::json::object();
  // The script reads H.key, H.args, H.upload, H.offset, H.total, H.length, H.stream and H.drop.
  // Each name-header pair of link::kHeaders becomes one property of this object, so each of those
  // names must be present there.
  for (const auto& [name, header] : link::kHeaders) headers[std::string(name)] = header;
  // ASCII-only JSON is a valid script literal whatever the configuration holds.
  const auto ascii = [](const nlohmann::json& j) { return j.dump(-1, ' ', true); };
  return fill(kBridgeTemplate, {{"GLOBAL", literal(link::kBridgeGlobal)},
                                {"HELLO", literal(link::kHelloEvent)},
                                {"PORT", literal(link::kPortEvent)},
                                {"HEADERS", ascii(headers)},
                                {"IPC_ORIGIN", literal(config::kIpcLocalOrigin)},
                                {"UPLOAD_PATH", literal(link::kUploadPath)},
                                {"CHUNK", std::to_string(link::kUploadChunk)},
                                {"KEY", literal(ipc_key)},
                                {"PREFIX", literal(lower(link::kHeaderPrefix))},
                                {"LABEL", literal(window_label)},
                                {"CONFIG", ascii(page_config)}});
}

// KEY_JSON is the key quoted twice: the inner literal gives its JSON string text, and the outer
// makes that text a script string. The script's PREFIX therefore holds '{"key":' plus the key's
// JSON string plus a comma. Example: with key abc, the courier turns '{"cmd":"quit",...}' into
// '{"key":"abc","cmd":"quit",...}' by dropping the body's first brace, and MAX bounds the length
// of that joined text.
std::string courier_script(std::string_view ipc_key) {
  return fill(kCourierTemplate, {{"HANDLER", literal(link::kMessageHandler)},
                                 {"HELLO", literal(link::kHelloEvent)},
                                 {"PORT", literal(link::kPortEvent)},
                                 {"MAX", std::to_string(kMaxIpcMessageBytes)},
                                 {"KEY_JSON", literal(literal(ipc_key))}});
}

// The body goes in unescaped, so it must be script source. Because fill never rescans inserted
// values, any @GLOBAL@ or other placeholder inside the body stays literal; only the template's own
// @GLOBAL@ is replaced, whatever the order of the map.
std::string bridge_page_script(std::string_view body) {
  return fill(kPageScriptTemplate, {{"BODY", std::string(body)}, {"GLOBAL", literal(link::kBridgeGlobal)}});
}

}  // namespace brevino::shell
