// The bridge's wire format, parsed and written as pure functions.
//   page -> shell (script message):
//     {"cmd": "<command>", "args": {...}, "headers": {"name": "value"}, "key": "<ipc key>"}
//   shell -> page: {"ok": true, "value": <result>} or {"ok": false, "error": <error value>}
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "config/result.hpp"
#include "shell/ipc_types.hpp"

namespace brevino::shell {

inline constexpr std::size_t kMaxIpcMessageBytes = 16u * 1024u * 1024u;  // bytes go the raw way
inline constexpr std::size_t kMaxJsonDepth = 256;
inline constexpr std::size_t kMaxCommandBytes = 512;
// The largest raw body: the largest a command takes is a recorded video for
// `plugin:fs|write_file`. Recordings have no length limit of their own and run at about
// 1 MB a second (8 Mbit/s of video plus the sound), so 4 GiB holds some 70 minutes:
// more than an hour of playing, far below what would strain the machine's address space.
inline constexpr std::size_t kMaxIpcBodyBytes = std::size_t{4} << 30;

struct IpcMessage {
  std::string command;
  Json args = Json::object();
  Headers headers;
  std::string key;
};

// Never throws; anything malformed gives an Error whose text the page receives.
Result<IpcMessage> parse_ipc_message(std::string_view text, std::size_t max_bytes = kMaxIpcMessageBytes);

// Parses the JSON text of an argument object (the raw transport's args header).
Result<Json> parse_ipc_args(std::string_view text, std::size_t max_bytes = kMaxIpcMessageBytes);

// The reply envelope; invalid UTF-8 in strings is replaced, never thrown on.
std::string reply_envelope(const IpcReply& reply);

// A byte count from a request header: decimal digits only (no sign, no spaces), at most
// `limit`; anything else is none.
std::optional<std::size_t> parse_byte_count(std::string_view text, std::size_t limit);

// Percent-decoding ("%41" -> "A"); malformed escapes are kept as they are.
std::string percent_decode(std::string_view text);

}  // namespace brevino::shell
