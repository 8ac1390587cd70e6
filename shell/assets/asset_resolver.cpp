/*
 * Turns a request path into an asset table key and served bytes. resolve_asset normalises the path
 * and tries candidate keys in turn. read_asset decompresses the matching asset and picks its
 * content type. page_policy adds script hashes for HTML pages.
 */
#include "shell/assets/asset_resolver.hpp"

#include <array>
#include <utility>

#include "shell/assets/brotli.hpp"
#include "shell/ipc/ipc_message.hpp"

namespace brevino::shell {

std::optional<ResolvedAsset> resolve_asset(const config::AssetSource& assets, std::string_view request_path) {
  // The path is cut before percent-decoding, so an encoded %3F stays part of the name.
  if (const auto cut = request_path.find_first_of("?#"); cut != std::string_view::npos)
    request_path = request_path.substr(0, cut);
  std::string path = percent_decode(request_path);
  // One trailing slash is dropped and one leading slash removed, and an empty result becomes
  // index.html: "/docs/" becomes "docs".
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty())
    path = "index.html";
  else if (path.front() == '/')
    path.erase(0, 1);
  // Candidates for "docs": /docs, /docs.html, /docs/index.html, then /index.html. Any unmatched
  // path gets the root page when the table has one.
  for (std::string key : {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
    if (auto bytes = assets.get(key)) return ResolvedAsset{std::move(key), *bytes};
  }
  return std::nullopt;
}

Result<ServedAsset> read_asset(const config::AssetSource& assets, std::string_view request_path) {
  auto asset = resolve_asset(assets, request_path);
  if (!asset) return make_error("asset not found: " + std::string(request_path));
  // Decompression runs on every call, and the stored plain_size must equal the decompressed
  // length.
  auto plain = brotli_decompress(asset->bytes.compressed, asset->bytes.plain_size);
  if (!plain) return make_error(plain.error().message + ": " + asset->key);
  // The type comes from the key that matched, not from the request, so "/docs" served from
  // /docs/index.html is text/html.
  std::string type = content_type_for(asset->key, *plain);
  return ServedAsset{std::move(asset->key), std::move(type), std::move(plain).value()};
}

bool is_html_key(std::string_view key) { return key.ends_with(".html") || key.ends_with(".htm"); }

std::string content_type_for(std::string_view key, std::span<const std::uint8_t> content) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes = {{
      {".html", "text/html"},        {".htm", "text/html"},
      {".js", "text/javascript"},    {".mjs", "text/javascript"},
      {".css", "text/css"},          {".json", "application/json"},
      {".txt", "text/plain"},        {".svg", "image/svg+xml"},
      {".png", "image/png"},         {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},       {".webp", "image/webp"},
      {".ico", "image/x-icon"},      {".otf", "font/otf"},
      {".ttf", "font/ttf"},          {".woff", "font/woff"},
      {".woff2", "font/woff2"},      {".flac", "audio/flac"},
      {".wav", "audio/wav"},         {".mp3", "audio/mpeg"},
      {".wasm", "application/wasm"}, {".brevpack", "application/zip"},
  }};
  const auto slash = key.rfind('/');
  const auto dot = key.rfind('.');
  // The dot must come after the last slash, so a dot in a directory name is not an extension. The
  // match is case-sensitive: ".PNG" falls through to content sniffing.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const auto ext = key.substr(dot);
    for (const auto& [e, t] : kTypes)
      if (e == ext) return std::string(t);
  }
  // Unknown extension: look at the content.
  auto starts = [&](std::string_view magic) {
    return content.size() >= magic.size() &&
           std::equal(magic.begin(), magic.end(), content.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
  };
  if (starts("PK\x03\x04")) return "application/zip";
  if (starts("\x89PNG")) return "image/png";
  if (starts("fLaC")) return "audio/flac";
  if (starts("OTTO")) return "font/otf";
  if (starts("<!doctype html") || starts("<!DOCTYPE html") || starts("<html")) return "text/html";
  // Empty content is octet-stream. Otherwise only the first 512 bytes are checked; a byte below
  // 0x20 other than newline, carriage return or tab makes it binary, and bytes from 0x80 up count
  // as text.
  bool text = !content.empty();
  for (std::size_t i = 0; i < content.size() && i < 512 && text; ++i) {
    const auto c = content[i];
    text = c >= 0x20 || c == '\n' || c == '\r' || c == '\t';
  }
  return text ? "text/plain" : "application/octet-stream";
}

std::string page_policy(const config::ContentSecurityPolicy& csp, const config::AssetSource& assets,
                        std::string_view page_key) {
  // script-src starts from 'self', then gets the global hashes and this page's hashes, in that
  // order.
  config::ContentSecurityPolicy::Directive script{"script-src", {"'self'"}};
  for (auto h : assets.global_script_hashes()) script.sources.emplace_back(h);
  for (auto h : assets.page_script_hashes(page_key)) script.sources.emplace_back(h);
  return csp.text_with(script);
}

}  // namespace brevino::shell
