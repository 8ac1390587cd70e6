/*
 * Parses the page's messages and writes the shell's replies. `read_keyed_message` checks the size
 * and the key prefix before handing the text to `parse_ipc_message`. Both that and
 * `parse_ipc_args` go through `read_json`, which bounds size and nesting before the JSON reader
 * runs. The reader reports a repeated key as a path of names in `repeated_at`, and that path picks
 * which error text is used. `reply_envelope`, `parse_byte_count` and `percent_decode` serve the
 * transports in ipc_channel.cpp.
 */
#include "shell/ipc/ipc_message.hpp"

#include <cctype>

#include "config/json_document.hpp"

namespace brevino::shell {
namespace {

// Nesting depth of JSON text, counted outside strings (guards the parser's recursion).
bool depth_within(std::string_view text, std::size_t limit) {
  // Brackets inside strings are skipped, so `{"a":"[["}` reaches depth 1 only; a stray closer
  // never takes the depth below zero.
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

Result<config::JsonReading> read_json(std::string_view text, std::size_t max_bytes) {
  // The size check comes first, so the depth scan and the parser only ever see bounded text.
  if (text.size() > max_bytes) return make_error("invalid IPC message: too large");
  if (!depth_within(text, kMaxJsonDepth)) return make_error("invalid IPC message: nested too deeply");
  auto reading = config::read_json_document(text);
  if (!reading) return make_error("invalid IPC message: not JSON");
  return reading;
}

std::string repeated(const std::string& key) { return "the key \"" + key + "\" is repeated in one object"; }

// The name a command's argument errors give: the plugin's command, or the name as sent.
std::string_view short_name(std::string_view command) {
  const auto bar = command.find('|');
  // "plugin:fs|write_file" gives "write_file"; a plugin name without a bar, or any other command,
  // is returned whole.
  return command.starts_with("plugin:") && bar != std::string_view::npos ? command.substr(bar + 1) : command;
}

// A key repeated inside the arguments, `at` from their top level: the shell's usual
// argument error, naming the argument it sits in.
Error repeated_argument(const std::vector<std::string>& at, std::string_view command) {
  // `at` must be non-empty: its front is the top-level argument that holds the repeat, and its
  // back is the repeated key itself.
  return make_error("invalid args `" + at.front() + "` for command `" + std::string(short_name(command)) +
                    "`: " + repeated(at.back()));
}

}  // namespace

bool same_key(std::string_view given, std::string_view key) {
  if (given.size() != key.size()) return false;
  unsigned char differ = 0;
  // Every byte is compared with no early exit, so only the length check above can end sooner.
  for (std::size_t i = 0; i < key.size(); ++i) differ |= static_cast<unsigned char>(given[i] ^ key[i]);
  return differ == 0;
}

Result<IpcMessage> parse_ipc_message(std::string_view text, std::size_t max_bytes) {
  auto reading = read_json(text, max_bytes);
  if (!reading) return reading.error();
  Json& j = reading->value;
  const auto& at = reading->repeated_at;
  if (!j.is_object()) return make_error("invalid IPC message: expected an object");
  // A path of one name means the repeated key sits at the message's top level, for example two
  // "cmd" fields.
  if (at.size() == 1) return make_error("invalid IPC message: " + repeated(at.front()));
  IpcMessage m;
  const auto cmd = j.find("cmd");
  if (cmd == j.end()) return make_error("invalid IPC message: missing field cmd");
  if (!cmd->is_string()) return make_error("invalid IPC message: cmd must be a string");
  m.command = cmd->get<std::string>();
  if (m.command.empty()) return make_error("invalid IPC message: empty cmd");
  if (m.command.size() > kMaxCommandBytes) return make_error("invalid IPC message: cmd too long");
  // A path of only "args" already returned above, so the slice after "args" holds at least one
  // name.
  if (!at.empty() && at.front() == "args") return repeated_argument({at.begin() + 1, at.end()}, m.command);
  // A repeat elsewhere, such as inside "headers", names the innermost repeated key.
  if (!at.empty()) return make_error("invalid IPC message: " + repeated(at.back()));
  if (const auto args = j.find("args"); args != j.end() && !args->is_null()) {
    if (!args->is_object()) return make_error("invalid IPC message: args must be an object");
    m.args = std::move(*args);
  }
  if (const auto headers = j.find("headers"); headers != j.end() && !headers->is_null()) {
    if (!headers->is_object()) return make_error("invalid IPC message: headers must be an object");
    for (auto& [name, value] : headers->items()) {
      if (!value.is_string()) return make_error("invalid IPC message: header values must be strings");
      // Names are lowered before the comparison below, so "Accept" and "accept" count as one
      // header repeated.
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (const auto& [seen, _] : m.headers)
        if (seen == lower) return make_error("invalid IPC message: the header \"" + lower + "\" is repeated");
      m.headers.emplace_back(std::move(lower), value.get<std::string>());
    }
  }
  const auto key = j.find("key");
  if (key == j.end()) return make_error("invalid IPC message: missing field key");
  if (!key->is_string()) return make_error("invalid IPC message: key must be a string");
  m.key = key->get<std::string>();
  return m;
}

Result<IpcMessage> read_keyed_message(std::string_view text, std::string_view key, std::size_t max_bytes) {
  if (text.size() > max_bytes) return make_error("invalid IPC message: too large");
  // The key is plain hexadecimal, so its JSON literal is the key in quotes.
  constexpr std::string_view kOpen = "{\"key\":\"", kClose = "\",";
  // With key "ab12", `end` is 8 + 4 = 12, and the text must begin `{"key":"ab12",`.
  const std::size_t end = kOpen.size() + key.size();
  if (text.size() < end + kClose.size() || !text.starts_with(kOpen) ||
      !same_key(text.substr(kOpen.size(), key.size()), key) || text.substr(end, kClose.size()) != kClose)
    return make_error(kUnknownOrigin);
  return parse_ipc_message(text, max_bytes);
}

Result<Json> parse_ipc_args(std::string_view text, std::string_view command, std::size_t max_bytes) {
  // An absent or empty args header means no arguments.
  if (text.empty()) return Json::object();
  auto reading = read_json(text, max_bytes);
  if (!reading) return reading.error();
  // A literal null is accepted the same way as an empty object.
  if (reading->value.is_null()) return Json::object();
  if (!reading->value.is_object()) return make_error("invalid IPC message: args must be an object");
  if (!reading->repeated_at.empty()) return repeated_argument(reading->repeated_at, command);
  return std::move(reading->value);
}

std::string reply_envelope(const IpcReply& reply) {
  const char* slot = reply.ok ? "value" : "error";
  // nlohmann::json keeps object keys sorted, so this branch writes "error"/"ok"/"value" and the
  // value's own keys in sorted order.
  if (reply.key_order.empty() || !reply.value.is_object()) {
    Json env = Json::object();
    env["ok"] = reply.ok;
    env[slot] = reply.value;
    return env.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  // Keys named in `key_order` come first in that order, and names the value lacks are skipped.
  for (const auto& key : reply.key_order)
    if (const auto it = reply.value.find(key); it != reply.value.end()) value[key] = *it;
  // Keys that `key_order` does not name follow in the value's own order.
  for (const auto& [key, v] : reply.value.items())
    if (!value.contains(key)) value[key] = v;
  // The envelope's own keys in the sorted order of the plain road: "error" < "ok" < "value".
  nlohmann::ordered_json env = nlohmann::ordered_json::object();
  // "error" is written before "ok" and "value" after it, which matches the sorted branch above.
  if (!reply.ok) env[slot] = std::move(value);
  env["ok"] = reply.ok;
  if (reply.ok) env[slot] = std::move(value);
  return env.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::size_t> parse_byte_count(std::string_view text, std::size_t limit) {
  // Twenty digits are enough for any 64-bit count and bound the loop.
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::size_t>(c - '0');
    // The new count n*10+digit stays within `limit` only if n <= (limit-digit)/10. With limit
    // 4294967296, "4294967297" fails at its last digit because 429496729 > 429496728. The first
    // test keeps `limit - digit` from wrapping when `limit` is below 9.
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
    // Both hex digits must exist, so "%41" decodes, while a trailing "%4" or "%" is copied as it
    // is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // The decoded byte may be any value, including NUL.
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
