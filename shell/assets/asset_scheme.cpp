/*
 * Registers the app scheme on a WebKit context and answers its requests from the embedded assets.
 * serve receives the AssetServer given at registration as user data and reads the asset for the
 * request path. It then either fails the request with a not-found error or builds a 200 response
 * with the type and length, plus a Content-Security-Policy header for HTML.
 */
#include "shell/assets/asset_scheme.hpp"

#include <libsoup/soup.h>

#include <string>

#include "config/endpoints.hpp"
#include "shell/assets/asset_resolver.hpp"
#include "shell/core/gobject_ptr.hpp"

namespace brevino::shell {
namespace {

void finish_error(WebKitURISchemeRequest* request, const std::string& message) {
  // Every read_asset failure, decompression included, is reported as G_IO_ERROR_NOT_FOUND carrying
  // that error's message.
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* server = static_cast<const AssetServer*>(data);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  // A null path from WebKit is read as empty, which resolves like the root.
  const std::string path = raw_path ? raw_path : "";
  auto asset = read_asset(*server->assets, path);
  if (!asset) {
    finish_error(request, asset.error().message);
    return;
  }
  const std::string type = asset->type;
  const std::string key = asset->key;
  // Hand the decompressed bytes to GIO without copying them.
  auto* owned = new std::vector<std::uint8_t>(std::move(asset->bytes));
  GBytesPtr bytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned));
  const auto size = static_cast<gint64>(g_bytes_get_size(bytes.get()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Length", std::to_string(size).c_str());
  if (is_html_key(key)) {
    const std::string policy = page_policy(*server->csp, *server->assets, key);
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetServer* server) {
  const std::string scheme(config::kAppScheme);
  // No destroy notify is given, so WebKit never frees the server, and the caller keeps ownership.
  // The cast only fits gpointer; serve casts back to const.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &serve, const_cast<AssetServer*>(server), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Makes WebKit treat the scheme as secure and allow CORS requests to it.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace brevino::shell
