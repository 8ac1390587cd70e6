/*
 * Checks the JSON arguments of the credential commands and converts tokens between the stored
 * secret and the page's answer. device_id_of and tokens_of refuse anything out of bounds before it
 * can reach the store. secret_text and tokens_json write the same {refresh?, token?} object, and
 * tokens_of_secret reads that object back.
 */
#include "keyring/credential_args.hpp"

#include <algorithm>

namespace brevino::keyring {

namespace {

// Accepts only 0x21 to 0x7e, so a space or any byte outside ASCII fails.
bool printable_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x21 && c <= 0x7e; });
}

// A missing key or a JSON null both mean no token, while an empty string is refused as a bad
// length.
Result<std::optional<std::string>> optional_token(const nlohmann::json& args, const char* key) {
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return make_error(std::string("invalid args `") + key + "`: expected a string");
  const auto& s = it->get_ref<const std::string&>();
  if (s.empty() || s.size() > kMaxTokenBytes) return make_error(std::string("invalid args `") + key + "`: bad length");
  return std::optional<std::string>(s);
}

}  // namespace

Result<std::string> device_id_of(const nlohmann::json& args) {
  if (!args.is_object()) return make_error("invalid args: expected an object");
  const auto it = args.find("deviceId");
  if (it == args.end() || !it->is_string()) return make_error("invalid args `deviceId`: expected a string");
  const auto& id = it->get_ref<const std::string&>();
  if (id.size() < kMinDeviceId || id.size() > kMaxDeviceId || !printable_ascii(id))
    return make_error("invalid args `deviceId`: expected 8 to 128 printable characters");
  return id;
}

Result<StoredTokens> tokens_of(const nlohmann::json& args) {
  // The device id is checked again so that tokens_of refuses on its own what device_id_of would
  // refuse; its value is discarded.
  if (auto id = device_id_of(args); !id) return id.error();
  auto refresh = optional_token(args, "refresh");
  if (!refresh) return refresh.error();
  auto token = optional_token(args, "token");
  if (!token) return token.error();
  // Both tokens absent or null is refused, so a write always keeps at least one token.
  if (!*refresh && !*token) return make_error("invalid args: no token to keep");
  return StoredTokens{std::move(*refresh), std::move(*token)};
}

std::string secret_text(const StoredTokens& tokens) { return tokens_json(tokens).dump(); }

StoredTokens tokens_of_secret(std::string_view text) {
  // With exceptions off, unreadable text parses to a discarded value, which is not an object, so
  // it yields two empty tokens. A field of the wrong type is skipped on its own.
  const auto value = nlohmann::json::parse(text, nullptr, false);
  StoredTokens out;
  if (!value.is_object()) return out;
  for (auto [key, field] : {std::pair{"refresh", &out.refresh}, std::pair{"token", &out.token}}) {
    const auto it = value.find(key);
    if (it != value.end() && it->is_string()) *field = it->get<std::string>();
  }
  return out;
}

nlohmann::json tokens_json(const StoredTokens& tokens) {
  auto out = nlohmann::json::object();
  if (tokens.refresh) out["refresh"] = *tokens.refresh;
  if (tokens.token) out["token"] = *tokens.token;
  return out;
}

}  // namespace brevino::keyring
