/*
 * Serves the page's commands over two routes. A custom URI scheme takes POST requests carrying a
 * key header, percent-encoded args and a raw body. Script messages with a reply carry a JSON
 * string and no body. Both routes refuse views that have no label and requests whose key does not
 * match channel->key. They then build an IpcRequest and hand it to channel->dispatch. The reply
 * goes back later through the callback as reply_envelope JSON.
 */
#include "shell/ipc_channel.hpp"

#include <libsoup/soup.h>

#include <cctype>

#include "config/endpoints.hpp"
#include "shell/bridge.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/ipc_message.hpp"

namespace brevino::shell {
namespace {

// A page counts as local when its current URI begins with the application's own scheme followed by
// "://". A view with no URI is not local.
bool is_local_page(WebKitWebView* view) {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  if (!uri) return false;
  const std::string prefix = std::string(config::kAppScheme) + "://";
  return std::string_view(uri).starts_with(prefix);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ---- ipc scheme ----

void set_cors_headers(SoupMessageHeaders* headers) {
  // These headers are also sent on the reply to a preflight. Max-Age lets the browser reuse a
  // preflight result for 600 seconds.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST, OPTIONS");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
  soup_message_headers_append(headers, "Access-Control-Max-Age", "600");
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text) {
  // The text lives on the heap, and the GBytes free function deletes it once the response stream
  // is done with it.
  auto* owned = new std::string(text);
  GBytesPtr bytes(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, owned));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(owned->size())));
  // Only 200 is given a reason phrase; any other status is sent with none.
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), status == 200 ? "OK" : nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/json");
  set_cors_headers(headers);
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_reply(WebKitURISchemeRequest* request, const IpcReply& reply) {
  // Always sent as HTTP 200, so a command's failure travels inside the envelope rather than as an
  // HTTP error.
  finish_text(request, 200, reply_envelope(reply));
}

// Reads the whole request body; one copy, from WebKit's stream into our buffer.
Result<std::shared_ptr<const std::vector<std::uint8_t>>> read_body(WebKitURISchemeRequest* request,
                                                                   SoupMessageHeaders* headers) {
  auto stream = adopt(webkit_uri_scheme_request_get_http_body(request));
  auto body = std::make_shared<std::vector<std::uint8_t>>();
  // A request without a body stream yields an empty buffer, not an error.
  if (!stream) return std::shared_ptr<const std::vector<std::uint8_t>>(body);
  const goffset length = headers ? soup_message_headers_get_content_length(headers) : 0;
  std::size_t filled = 0;
  auto read_into = [&](std::uint8_t* at, std::size_t room, gsize& got) -> Status {
    GError* raw_error = nullptr;
    // read_all fills the whole room unless the stream ends, so a short count means the end of the
    // body.
    const gboolean ok = g_input_stream_read_all(stream.get(), at, room, &got, nullptr, &raw_error);
    GErrorPtr error(raw_error);
    if (!ok) return make_error(std::string("cannot read the request body: ") + (error ? error->message : "error"));
    return ok_status();
  };
  // When the announced size arrived in full, the loop below keeps reading in case more follows.
  if (length > 0) {  // the announced size in one read, straight into the buffer
    body->resize(static_cast<std::size_t>(length));
    gsize got = 0;
    if (auto st = read_into(body->data(), body->size(), got); !st) return st.error();
    filled = got;
    if (filled < body->size()) {
      body->resize(filled);
      return std::shared_ptr<const std::vector<std::uint8_t>>(body);
    }
  }
  while (true) {  // unknown size (or more than announced): grow as it comes
    // The buffer grows when less than 64 KiB of room is left, to at least 1 MiB past what is
    // filled. Example: an empty buffer grows to 1 MiB.
    if (body->size() - filled < 65536) body->resize(std::max<std::size_t>(body->size() * 2, filled + (1u << 20)));
    gsize got = 0;
    if (auto st = read_into(body->data() + filled, body->size() - filled, got); !st) return st.error();
    filled += got;
    if (filled < body->size()) break;  // short read: end of stream
  }
  body->resize(filled);
  return std::shared_ptr<const std::vector<std::uint8_t>>(body);
}

void serve_ipc(WebKitURISchemeRequest* raw, gpointer data) {
  auto* channel = static_cast<IpcChannel*>(data);
  // A reference is taken so the request outlives this call until the reply callback finishes it.
  auto request = retain(raw);
  const char* method = webkit_uri_scheme_request_get_http_method(raw);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(raw);
  // A CORS preflight is answered before the key check, with an empty body and the CORS headers.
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
  const char* key = headers ? soup_message_headers_get_one(headers, "X-Brevino-Ipc-Key") : nullptr;
  // A view with no label, a missing key header or a wrong key gets the same refusal.
  if (!label || !key || channel->key != key) {
    finish_reply(raw, IpcReply::failure("IPC request refused: unknown origin"));
    return;
  }
  IpcRequest req;
  const char* path = webkit_uri_scheme_request_get_path(raw);
  // One leading slash is stripped before percent-decoding. A missing path becomes an empty
  // command, which is then refused.
  req.command = percent_decode(std::string_view(path && *path == '/' ? path + 1 : (path ? path : "")));
  if (req.command.empty() || req.command.size() > kMaxCommandBytes) {
    finish_reply(raw, IpcReply::failure("invalid IPC message: bad command"));
    return;
  }
  const char* args = soup_message_headers_get_one(headers, "X-Brevino-Ipc-Args");
  // Missing args are parsed as an empty string, leaving the outcome to parse_ipc_args.
  auto parsed = parse_ipc_args(args ? percent_decode(args) : std::string());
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
    // Names are lower-cased so header() can match them. The key and args headers are withheld from
    // handlers.
    if (n == kIpcKeyHeader || n == kIpcArgsHeader) continue;
    req.headers.emplace_back(std::move(n), value);
  }
  auto body = read_body(raw, headers);
  if (!body) {
    finish_reply(raw, IpcReply::failure(body.error().message));
    return;
  }
  req.body = std::move(body).value();
  req.window_label = *label;
  req.local = is_local_page(view);
  auto shared = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(std::move(request));
  // The callback keeps the request alive until the reply finishes it.
  channel->dispatch(std::move(req), [shared](IpcReply reply) { finish_reply(shared->get(), reply); });
}

// ---- script messages ----

struct ReplyHolder {
  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;
  // Each holder takes its own reference to the reply and the JS context and releases both once.
  // Copying is deleted so that no release happens twice.
  ReplyHolder(WebKitScriptMessageReply* r, JSCContext* c) : reply(webkit_script_message_reply_ref(r)), context(retain(c)) {}
  ~ReplyHolder() { webkit_script_message_reply_unref(reply); }
  ReplyHolder(const ReplyHolder&) = delete;
  ReplyHolder& operator=(const ReplyHolder&) = delete;
  void send(const IpcReply& r) {
    const std::string text = reply_envelope(r);
    // The envelope is returned to the page as a JS string, in the same text the scheme route
    // sends.
    auto value = adopt(jsc_value_new_string(context.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
  }
};

struct ScriptChannelData {
  IpcChannel* channel;
  WebKitWebView* view;  // not owned; the handler is removed with the content manager
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* d = static_cast<ScriptChannelData*>(data);
  // The holder is shared with the dispatch callback, so the reply can still be sent after this
  // handler returns.
  auto holder = std::make_shared<ReplyHolder>(reply, jsc_value_get_context(value));
  if (!jsc_value_is_string(value)) {
    holder->send(IpcReply::failure("invalid IPC message: expected a JSON string"));
    // Every path returns TRUE, which tells WebKit a reply is given, and each path sends one.
    return TRUE;
  }
  GCharPtr text(jsc_value_to_string(value));
  auto message = parse_ipc_message(text ? std::string_view(text.get()) : std::string_view());
  if (!message) {
    holder->send(IpcReply::failure(message.error().message));
    return TRUE;
  }
  const auto label = d->channel->label_of(d->view);
  if (!label || message->key != d->channel->key) {
    holder->send(IpcReply::failure("IPC request refused: unknown origin"));
    return TRUE;
  }
  // Script messages carry no body, so body and body_file stay empty.
  IpcRequest req;
  req.command = std::move(message->command);
  req.args = std::move(message->args);
  req.headers = std::move(message->headers);
  req.window_label = *label;
  req.local = is_local_page(d->view);
  d->channel->dispatch(std::move(req), [holder](IpcReply r) { holder->send(r); });
  return TRUE;
}

}  // namespace

void register_ipc_scheme(WebKitWebContext* context, IpcChannel* channel) {
  const std::string scheme(config::kIpcScheme);
  // The scheme is marked secure and CORS-enabled so pages can send requests to it.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve_ipc, channel, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

void attach_script_channel(WebKitUserContentManager* manager, WebKitWebView* view, IpcChannel* channel) {
  // The data is deleted by the closure's destroy notifier when the signal handler goes away.
  auto* data = new ScriptChannelData{channel, view};
  const std::string signal = std::string("script-message-with-reply-received::") + kMessageHandlerName;
  g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_script_message), data,
                        [](gpointer p, GClosure*) { delete static_cast<ScriptChannelData*>(p); },
                        static_cast<GConnectFlags>(0));
  // The handler is registered for the default script world, since the world argument is null.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandlerName, nullptr);
}

}  // namespace brevino::shell
