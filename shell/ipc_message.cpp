/*
 * Turns the page's script-message text into an IpcMessage, parses the raw transport's args text,
 * writes reply envelopes and decodes header values. Both parsers go through parse_json, which
 * checks size and bracket depth before a non-throwing parse, so malformed input comes back as an
 * Error carrying a message. reply_envelope takes the plain Json path unless the reply gives a key
 * order for an object value.
 */
#include "shell/ipc_message.hpp"

#include <cctype>

namespace brevino::shell {
namespace {

// Nesting depth of JSON text, counted outside strings (guards the parser's recursion).
bool depth_within(std::string_view text, std::size_t limit) {
  // Brackets inside strings, escaped quotes included, do not count, and a closing bracket at depth
  // zero is ignored rather than going negative. With limit 1, "[{}]" fails at the brace.
  std::size_t depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"')
      in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

Result<Json> parse_json(std::string_view text, std::size_t max_bytes) {
  if (text.size() > max_bytes) return make_error("invalid IPC message: too large");
  if (!depth_within(text, kMaxJsonDepth)) return make_error("invalid IPC message: nested too deeply");
  Json j = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return make_error("invalid IPC message: not JSON");
  return j;
}

}  // namespace

Result<IpcMessage> parse_ipc_message(std::string_view text, std::size_t max_bytes) {
  auto parsed = parse_json(text, max_bytes);
  if (!parsed) return parsed.error();
  Json& j = *parsed;
  if (!j.is_object()) return make_error("invalid IPC message: expected an object");
  IpcMessage m;
  const auto cmd = j.find("cmd");
  if (cmd == j.end()) return make_error("invalid IPC message: missing field cmd");
  if (!cmd->is_string()) return make_error("invalid IPC message: cmd must be a string");
  m.command = cmd->get<std::string>();
  if (m.command.empty()) return make_error("invalid IPC message: empty cmd");
  if (m.command.size() > kMaxCommandBytes) return make_error("invalid IPC message: cmd too long");
  // A null or absent args leaves the default empty object. The value is moved out of the parsed
  // document, which is not read again.
  if (const auto args = j.find("args"); args != j.end() && !args->is_null()) {
    if (!args->is_object()) return make_error("invalid IPC message: args must be an object");
    m.args = std::move(*args);
  }
  if (const auto headers = j.find("headers"); headers != j.end() && !headers->is_null()) {
    if (!headers->is_object()) return make_error("invalid IPC message: headers must be an object");
    for (auto& [name, value] : headers->items()) {
      if (!value.is_string()) return make_error("invalid IPC message: header values must be strings");
      std::string lower = name;
      // Names are lowercased through unsigned char, as tolower requires, and values stay as sent.
      // Two names that differ only in case each give their own entry.
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      m.headers.emplace_back(std::move(lower), value.get<std::string>());
    }
  }
  const auto key = j.find("key");
  if (key == j.end()) return make_error("invalid IPC message: missing field key");
  if (!key->is_string()) return make_error("invalid IPC message: key must be a string");
  m.key = key->get<std::string>();
  return m;
}

Result<Json> parse_ipc_args(std::string_view text, std::size_t max_bytes) {
  // Empty text and a JSON null both mean no arguments: an empty object.
  if (text.empty()) return Json::object();
  auto parsed = parse_json(text, max_bytes);
  if (!parsed) return parsed.error();
  if (parsed->is_null()) return Json::object();
  if (!parsed->is_object()) return make_error("invalid IPC message: args must be an object");
  return parsed;
}

std::string reply_envelope(const IpcReply& reply) {
  const char* slot = reply.ok ? "value" : "error";
  if (reply.key_order.empty() || !reply.value.is_object()) {
    Json env = Json::object();
    env["ok"] = reply.ok;
    env[slot] = reply.value;
    return env.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  // Keys named in key_order come first, in that order, skipping any the value lacks. The rest
  // follow in the value's own iteration order. A name repeated in key_order keeps its first
  // position.
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  for (const auto& key : reply.key_order)
    if (const auto it = reply.value.find(key); it != reply.value.end()) value[key] = *it;
  for (const auto& [key, v] : reply.value.items())
    if (!value.contains(key)) value[key] = v;
  // The envelope's own keys in the sorted order of the plain road: "error" < "ok" < "value".
  nlohmann::ordered_json env = nlohmann::ordered_json::object();
  if (!reply.ok) env[slot] = std::move(value);
  env["ok"] = reply.ok;
  if (reply.ok) env[slot] = std::move(value);
  return env.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::size_t> parse_byte_count(std::string_view text, std::size_t limit) {
  // Text longer than 20 characters is rejected outright; the per-digit check covers the rest.
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::size_t>(c - '0');
    // Overflow is caught before multiplying, since n*10+digit exceeds limit exactly when n >
    // (limit-digit)/10. With limit 100, "100" passes (10 > 10 is false), but "101" fails at its
    // last digit (10 > 9).
    if (digit > limit || n > (limit - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::string percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after the %. A trailing "%4", or a non-hex pair such as
    // "%zz", is copied through as is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace brevino::shell
