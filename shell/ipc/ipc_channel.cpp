#include "shell/ipc/ipc_channel.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "config/endpoints.hpp"
#include "shell/assets/own_origin.hpp"
#include "shell/core/gobject_ptr.hpp"
#include "shell/core/main_thread.hpp"
#include "shell/ipc/bridge.hpp"
#include "shell/ipc/ipc_message.hpp"
#include "shell/ipc/link.hpp"
#include "shell/windows/web_process_watch.hpp"

namespace brevino::shell {
namespace {

bool is_own_page(const char* uri) { return uri && is_own_origin(uri); }

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ---- ipc scheme ----

void set_cors_headers(SoupMessageHeaders* headers) {
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST, OPTIONS");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
  soup_message_headers_append(headers, "Access-Control-Max-Age", "600");
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text) {
  auto* owned = new std::string(text);
  GBytesPtr bytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(owned->size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), status == 200 ? "OK" : nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/json");
  set_cors_headers(headers);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_reply(WebKitURISchemeRequest* request, const IpcReply& reply) {
  expect_main_thread("an IPC reply");
  finish_text(request, 200, reply_envelope(reply));
}

// Sizes come from the page: every buffer they set is allocated without throwing, and a
// failed allocation is an error answer like any other refusal.
std::unique_ptr<std::uint8_t[]> try_allocate(std::size_t size) {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[std::max<std::size_t>(size, 1)]);
}

Result<std::size_t> read_exactly(GInputStream* stream, std::uint8_t* into, std::size_t size) {
  gsize got = 0;
  GError* raw_error = nullptr;
  const gboolean ok = g_input_stream_read_all(stream, into, size, &got, nullptr, &raw_error);
  GErrorPtr error(raw_error);
  if (!ok) return make_error(std::string("cannot read the request body: ") + (error ? error->message : "error"));
  return static_cast<std::size_t>(got);
}

// Reads a body that announces no length, growing up to the bound.
Status read_unannounced(GInputStream* stream, BodyBuffer& body) {
  std::size_t capacity = 64 * 1024, filled = 0;
  body.data = try_allocate(capacity);
  while (body.data) {
    auto got = read_exactly(stream, body.data.get() + filled, capacity - filled);
    if (!got) return got.error();
    filled += *got;
    if (filled < capacity) {
      body.size = filled;
      return ok_status();
    }
    if (capacity >= kMaxIpcBodyBytes) return make_error("invalid IPC body: larger than 4 GiB");
    const std::size_t grown = std::min(capacity * 2, kMaxIpcBodyBytes);
    auto bigger = try_allocate(grown);
    if (bigger) std::memcpy(bigger.get(), body.data.get(), filled);
    body.data = std::move(bigger);
    capacity = grown;
  }
  return make_error("invalid IPC body: not enough memory for it");
}

// Reads the whole request body; one copy, from WebKit's stream into our buffer. The
// bridge announces the size (the length header), so the buffer is allocated once, and
// a body of any other size is refused. WebKitGTK (2.50) gives no sign of a body's kind
// before its stream is asked for, and asking for the stream of a Blob or a FormData with
// a file crashes inside WebKit; the bridge sends bytes only, and the key is checked first.
Result<std::shared_ptr<const BodyBuffer>> read_body(WebKitURISchemeRequest* request, SoupMessageHeaders* headers) {
  auto body = std::make_shared<BodyBuffer>();
  std::optional<std::size_t> announced;
  if (const char* text = headers ? soup_message_headers_get_one(headers, link::kLengthHeader) : nullptr) {
    announced = parse_byte_count(text, kMaxIpcBodyBytes);
    if (!announced) return make_error("invalid IPC body: the length header is not a byte count of at most 4 GiB");
  }
  auto stream = adopt(webkit_uri_scheme_request_get_http_body(request));
  const auto mismatch = [] { return make_error("invalid IPC body: the body does not have its announced length"); };
  if (!stream) {
    if (announced && *announced != 0) return mismatch();
    return std::shared_ptr<const BodyBuffer>(body);
  }
  if (!announced) {
    if (auto st = read_unannounced(stream.get(), *body); !st) return st.error();
    return std::shared_ptr<const BodyBuffer>(body);
  }
  body->data = try_allocate(*announced);
  if (!body->data) return make_error("invalid IPC body: not enough memory for it");
  auto got = read_exactly(stream.get(), body->data.get(), *announced);
  if (!got) return got.error();
  if (*got != *announced) return mismatch();
  std::uint8_t extra = 0;
  auto more = read_exactly(stream.get(), &extra, 1);
  if (!more) return more.error();
  if (*more != 0) return mismatch();
  body->size = *announced;
  return std::shared_ptr<const BodyBuffer>(body);
}

std::optional<std::size_t> size_header(SoupMessageHeaders* headers, const char* name) {
  const char* text = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  if (!text) return std::nullopt;
  return parse_byte_count(text, kMaxIpcBodyBytes);
}

std::int64_t now_ms() { return g_get_monotonic_time() / 1000; }

// Keeps a timer for the next upload to fall idle while there are uploads.
// The part of an upload's file a request's body carries, read straight into it.
Status fill_from_request(WebKitURISchemeRequest* raw, BodyFile& file, std::size_t offset, std::size_t length) {
  auto stream = adopt(webkit_uri_scheme_request_get_http_body(raw));
  return file.fill(offset, length, [&stream](std::span<std::uint8_t> into) -> Result<std::size_t> {
    if (!stream) return std::size_t{0};
    return read_exactly(stream.get(), into.data(), into.size());
  });
}

void watch_expiry(IpcChannel* channel) {
  if (channel->expiry_timer) g_source_remove(channel->expiry_timer);
  channel->expiry_timer = 0;
  const auto next = channel->uploads.next_expiry_ms();
  if (!next) return;
  const auto wait = std::max<std::int64_t>(*next - now_ms(), 1);
  channel->expiry_timer = g_timeout_add(
      static_cast<guint>(std::min<std::int64_t>(wait, G_MAXUINT)),
      [](gpointer data) -> gboolean {
        auto* c = static_cast<IpcChannel*>(data);
        c->expiry_timer = 0;
        c->uploads.expire(now_ms());
        watch_expiry(c);
        return G_SOURCE_REMOVE;
      },
      channel);
}

// One write of a streamed body at its place, or the end of a streamed body nobody will take.
void serve_stream(WebKitURISchemeRequest* raw, IpcChannel* channel, const std::string& owner,
                  SoupMessageHeaders* headers, const std::string& id) {
  if (soup_message_headers_get_one(headers, link::kDropHeader)) {
    channel->uploads.drop(owner, id);
    finish_reply(raw, IpcReply::success(nullptr));
    return;
  }
  const auto offset = size_header(headers, link::kOffsetHeader);
  const auto length = size_header(headers, link::kLengthHeader);
  if (!offset || !length) {
    finish_reply(raw, IpcReply::failure("invalid upload: missing chunk headers"));
    return;
  }
  // A write that fails leaves the upload as it was: what came before it may still be taken.
  // A new upload may fall idle sooner than the one the timer waits for.
  const std::size_t before = channel->uploads.size();
  auto file = channel->uploads.stream_target(owner, id, *offset, *length, now_ms());
  if (channel->uploads.size() > before) watch_expiry(channel);
  if (!file) {
    finish_reply(raw, IpcReply::failure(file.error().message));
    return;
  }
  auto st = fill_from_request(raw, **file, *offset, *length);
  const auto done = channel->uploads.stream_received(owner, id, *offset, *length, st.ok());
  if (st) st = done;
  if (!st) {
    finish_reply(raw, IpcReply::failure(st.error().message));
    return;
  }
  finish_reply(raw, IpcReply::success(nullptr));
}

// One chunk of a chunked body, written at its place in the upload's file.
void serve_chunk(WebKitURISchemeRequest* raw, IpcChannel* channel, const std::string& owner,
                 SoupMessageHeaders* headers) {
  const char* id_text = soup_message_headers_get_one(headers, link::kUploadHeader);
  if (id_text && soup_message_headers_get_one(headers, link::kStreamHeader)) {
    serve_stream(raw, channel, owner, headers, id_text);
    return;
  }
  const auto offset = size_header(headers, link::kOffsetHeader);
  const auto total = size_header(headers, link::kTotalHeader);
  const auto length = size_header(headers, link::kLengthHeader);
  if (!id_text || !offset || !total || !length) {
    finish_reply(raw, IpcReply::failure("invalid upload: missing chunk headers"));
    return;
  }
  const std::string id = id_text;
  // A new upload may fall idle sooner than the one the timer waits for.
  const std::size_t before = channel->uploads.size();
  auto file = channel->uploads.chunk_target(owner, id, *total, *offset, *length, now_ms());
  if (channel->uploads.size() > before) watch_expiry(channel);
  if (!file) {
    channel->uploads.drop(owner, id);
    finish_reply(raw, IpcReply::failure(file.error().message));
    return;
  }
  auto st = fill_from_request(raw, **file, *offset, *length);
  if (st) st = channel->uploads.chunk_received(owner, id, *offset, *length);
  if (!st) {
    channel->uploads.drop(owner, id);
    finish_reply(raw, IpcReply::failure(st.error().message));
    return;
  }
  finish_reply(raw, IpcReply::success(nullptr));
}

void serve_ipc(WebKitURISchemeRequest* raw, gpointer data) {
  auto* channel = static_cast<IpcChannel*>(data);
  auto request = retain(raw);
  const char* method = webkit_uri_scheme_request_get_http_method(raw);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(raw);
  if (method && std::string_view(method) == "OPTIONS") {
    finish_text(raw, 200, "");
    return;
  }
  if (!method || std::string_view(method) != "POST") {
    finish_reply(raw, IpcReply::failure("IPC requests must be POST"));
    return;
  }
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(raw);
  const auto label = view ? channel->label_of(view) : std::nullopt;
  const char* key = headers ? soup_message_headers_get_one(headers, link::kKeyHeader) : nullptr;
  if (!label || !key || !same_key(key, channel->key)) {
    finish_reply(raw, IpcReply::failure(kUnknownOrigin));
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(raw);
  if (path && *path == '/' && std::string_view(path + 1) == link::kUploadPath) {
    serve_chunk(raw, channel, *label, headers);
    return;
  }
  IpcRequest req;
  const std::string_view encoded(path && *path == '/' ? path + 1 : (path ? path : ""));
  // An escape is three characters: a longer text cannot decode to an allowed name.
  if (encoded.size() <= 3 * kMaxCommandBytes) req.command = percent_decode(encoded);
  if (req.command.empty() || req.command.size() > kMaxCommandBytes) {
    finish_reply(raw, IpcReply::failure("invalid IPC message: bad command"));
    return;
  }
  const char* args = soup_message_headers_get_one(headers, link::kArgsHeader);
  if (args && std::strlen(args) > 3 * kMaxIpcMessageBytes) {
    finish_reply(raw, IpcReply::failure("invalid IPC message: too large"));
    return;
  }
  auto parsed = parse_ipc_args(args ? percent_decode(args) : std::string(), req.command);
  if (!parsed) {
    finish_reply(raw, IpcReply::failure(parsed.error().message));
    return;
  }
  req.args = std::move(parsed).value();
  SoupMessageHeadersIter it;
  soup_message_headers_iter_init(&it, headers);
  const char *name = nullptr, *value = nullptr;
  while (soup_message_headers_iter_next(&it, &name, &value)) {
    std::string n = lower(name);
    if (n.starts_with(link::kHeaderPrefix)) continue;
    req.headers.emplace_back(std::move(n), value);
  }
  // A chunked body waits complete in its file in the upload table; any other is in the
  // request, and is read into memory.
  if (const char* upload = soup_message_headers_get_one(headers, link::kUploadHeader)) {
    const auto length = size_header(headers, link::kTotalHeader);
    const bool streamed = soup_message_headers_get_one(headers, link::kStreamHeader) != nullptr;
    if (streamed && !length) {
      channel->uploads.drop(*label, upload);
      finish_reply(raw, IpcReply::failure("invalid upload: a streamed body without its length"));
      return;
    }
    auto file =
        streamed ? channel->uploads.take_stream(*label, upload, *length) : channel->uploads.take(*label, upload);
    if (!file) {
      finish_reply(raw, IpcReply::failure(file.error().message));
      return;
    }
    req.body_file = std::move(file).value();
  } else {
    auto body = read_body(raw, headers);
    if (!body) {
      finish_reply(raw, IpcReply::failure(body.error().message));
      return;
    }
    req.body = std::span<const std::uint8_t>((*body)->data.get(), (*body)->size);
    req.body_owner = std::move(body).value();
  }
  req.window_label = *label;
  // The requesting document's origin as the web view states it, and the view's page.
  req.local =
      is_own_page(soup_message_headers_get_one(headers, "Origin")) && is_own_page(webkit_web_view_get_uri(view));
  auto shared = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(std::move(request));
  channel->dispatch(std::move(req), [shared](IpcReply reply) { finish_reply(shared->get(), reply); });
}

// ---- script messages ----

struct ReplyHolder {
  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;
  ReplyHolder(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(retain(c)) {}
  ~ReplyHolder() { webkit_script_message_reply_unref(reply); }
  ReplyHolder(const ReplyHolder&) = delete;
  ReplyHolder& operator=(const ReplyHolder&) = delete;
  void send(const IpcReply& r) {
    expect_main_thread("an IPC reply");
    const std::string text = reply_envelope(r);
    auto value = adopt(jsc_value_new_string(context.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
  }
};

// The length of a script string, asked of its JavaScript context before it is turned
// into text: the page chooses it, and converting a huge one would hold the main thread.
std::optional<double> string_length(JSCValue* v) {
  auto length_of = adopt(jsc_context_evaluate(jsc_value_get_context(v), "(function (s) { return s.length; })", -1));
  if (!length_of) return std::nullopt;
  auto n = adopt(jsc_value_function_call(length_of.get(), JSC_TYPE_VALUE, v, G_TYPE_NONE));
  if (!n || !jsc_value_is_number(n.get())) return std::nullopt;
  return jsc_value_to_double(n.get());
}

}  // namespace

Result<std::string> script_message_text(JSCValue* value) {
  if (!value || !jsc_value_is_string(value)) return make_error("invalid IPC message: expected a JSON string");
  // Each UTF-16 unit is at least one byte of text.
  const auto length = string_length(value);
  if (!length || *length > static_cast<double>(kMaxIpcMessageBytes))
    return make_error("invalid IPC message: too large");
  GCharPtr text(jsc_value_to_string(value));
  if (!text) return make_error("invalid IPC message: expected a JSON string");
  return std::string(text.get());
}

namespace {

struct ScriptChannelData {
  IpcChannel* channel;
  WebKitWebView* view;  // not owned; the handler is removed with the content manager
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* d = static_cast<ScriptChannelData*>(data);
  auto holder = std::make_shared<ReplyHolder>(reply, jsc_value_get_context(value));
  auto text = script_message_text(value);
  if (!text) {
    holder->send(IpcReply::failure(text.error().message));
    return TRUE;
  }
  auto message = read_keyed_message(*text, d->channel->key);
  const auto label = d->channel->label_of(d->view);
  if (message && !label) message = make_error(kUnknownOrigin);
  if (!message) {
    holder->send(IpcReply::failure(message.error().message));
    return TRUE;
  }
  IpcRequest req;
  req.command = std::move(message->command);
  req.args = std::move(message->args);
  req.headers = std::move(message->headers);
  req.window_label = *label;
  req.local = is_own_page(webkit_web_view_get_uri(d->view));
  d->channel->dispatch(std::move(req), [holder](IpcReply r) { holder->send(r); });
  return TRUE;
}

}  // namespace

void register_ipc_scheme(WebKitWebContext* context, IpcChannel* channel) {
  const std::string scheme(config::kIpcScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve_ipc, channel, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void attach_script_channel(WebKitUserContentManager* manager, WebKitWebView* view, IpcChannel* channel) {
  auto* data = new ScriptChannelData{channel, view};
  const std::string signal = std::string("script-message-with-reply-received::") + link::kMessageHandler;
  g_signal_connect_data(
      manager, signal.c_str(), G_CALLBACK(on_script_message), data,
      [](gpointer p, GClosure*) { delete static_cast<ScriptChannelData*>(p); }, static_cast<GConnectFlags>(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, link::kMessageHandler,
                                                                         link::kBridgeWorld);
  const std::string courier = courier_script(channel->key);
  const char* const own_pages[] = {kOwnPagesPattern, nullptr};
  WebKitUserScript* script = webkit_user_script_new_for_world(courier.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                              link::kBridgeWorld, own_pages, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  // A take's upload goes with its page: no one can name it any more.
  on_page_gone(view, nullptr, [channel, view] {
    const auto label = channel->label_of(view);
    if (!label) return;
    channel->uploads.drop_owner(*label);
    watch_expiry(channel);
  });
}

}  // namespace brevino::shell
