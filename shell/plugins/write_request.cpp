/*
 * Turns the headers of a raw-body write into a WriteRequest. The path header is percent-decoded
 * strictly and must not decode to empty; the options header must be JSON text that is null or an
 * object whose every non-null key asks only for the default write. Headers are matched by exact,
 * case-sensitive name, and the first match wins.
 */
#include "shell/plugins/write_request.hpp"

#include <optional>

namespace brevino::shell::plugins {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string_view> find(const Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers)
    if (k == name) return std::string_view(v);
  return std::nullopt;
}

// An option is accepted only when it asks for what the write does anyway.
Status check_options(const Json& options) {
  // Example: {"append":false,"create":true} passes; {"append":true} or an unknown key such as
  // "mode" is refused; {"create":null} counts as absent.
  for (const auto& [key, value] : options.items()) {
    if (value.is_null()) continue;
    const bool is_default = (key == "append" && value == false) || (key == "create" && value == true) ||
                            (key == "createNew" && value == false);
    if (!is_default) return make_error("invalid write options: `" + key + "` is not supported");
  }
  return ok_status();
}

}  // namespace

Result<std::string> percent_decode_strict(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' without two hex digits after it is refused, e.g. "a%2" or "a%zz"; "%2F" becomes '/'
    // and i skips both digits. Other bytes, '+' among them, are copied unchanged.
    const int hi = i + 1 < text.size() ? hex_value(text[i + 1]) : -1;
    const int lo = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
    if (hi < 0 || lo < 0) return make_error("malformed percent escape");
    const char c = static_cast<char>(hi * 16 + lo);
    // "%00" is refused because the path could not be carried as a C string past it.
    if (c == '\0') return make_error("an encoded NUL byte");
    out += c;
    i += 2;
  }
  return out;
}

Result<WriteRequest> decode_write_headers(const Headers& headers) {
  const auto path = find(headers, "path");
  if (!path) return make_error("invalid write request: the `path` header is missing");
  auto decoded = percent_decode_strict(*path);
  if (!decoded) return make_error("invalid write request: the `path` header has " + decoded.error().message);
  if (decoded->empty()) return make_error("invalid write request: the `path` header is empty");

  const auto options = find(headers, "options");
  if (!options) return make_error("invalid write request: the `options` header is missing");
  // Write options are a handful of flags; a long text is no options object of ours.
  if (options->size() > 4096) return make_error("invalid write request: the `options` header is too long");
  // Parsing without exceptions: invalid text gives a discarded value instead of throwing.
  Json parsed = Json::parse(*options, nullptr, false);
  if (parsed.is_discarded()) return make_error("invalid write request: the `options` header is not JSON");
  // The text "null" is accepted and means no options at all.
  if (!parsed.is_null() && !parsed.is_object())
    return make_error("invalid write request: the `options` header must be a JSON object");
  if (parsed.is_object())
    if (auto st = check_options(parsed); !st) return st.error();
  return WriteRequest{std::move(decoded).value()};
}

}  // namespace brevino::shell::plugins
