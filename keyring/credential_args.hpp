// The arguments of the credential commands and the text kept in the keyring item:
// pure checks, so that nothing the page sends reaches the store unbounded.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "config/result.hpp"

namespace brevino::keyring {

// A device id: 8 to 128 printable ASCII characters (the page makes 32 hex digits).
inline constexpr std::size_t kMinDeviceId = 8;
inline constexpr std::size_t kMaxDeviceId = 128;
// Longer than any token a service hands out, small enough for any keyring.
inline constexpr std::size_t kMaxTokenBytes = 16 * 1024;

struct StoredTokens {
  std::optional<std::string> refresh;
  std::optional<std::string> token;
  bool operator==(const StoredTokens&) const = default;
};

// {deviceId}: the id, or why it is refused.
Result<std::string> device_id_of(const nlohmann::json& args);
// {deviceId, refresh?, token?}: at least one token, each a text of at most kMaxTokenBytes.
Result<StoredTokens> tokens_of(const nlohmann::json& args);

// The item's secret: the two tokens as one JSON object.
std::string secret_text(const StoredTokens& tokens);
// What a stored secret holds; an unreadable one holds nothing.
StoredTokens tokens_of_secret(std::string_view text);
// The page's answer: {refresh?, token?}.
nlohmann::json tokens_json(const StoredTokens& tokens);

}  // namespace brevino::keyring
