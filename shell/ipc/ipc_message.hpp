// The bridge's wire format, parsed and written as pure functions.
//   page -> shell (script message), the key always first:
//     {"key": "<ipc key>", "cmd": "<command>", "args": {...}, "headers": {"name": "value"}}
//   shell -> page: {"ok": true, "value": <result>} or {"ok": false, "error": <error value>}
// An object that repeats a key is refused anywhere in a message.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "config/result.hpp"
#include "shell/ipc/ipc_types.hpp"

namespace brevino::shell {

// JSON commands are small (the largest the page sends holds two tokens of at most 16 KiB,
// even escaped far below this); bytes go the raw way.
inline constexpr std::size_t kMaxIpcMessageBytes = 256u * 1024u;
inline constexpr std::size_t kMaxJsonDepth = 256;
inline constexpr std::size_t kMaxCommandBytes = 512;
// The largest raw body: the largest a command takes is a recorded video for
// `plugin:fs|write_file`, so this is the length limit of a take. Takes run at about 1 MB
// a second (8 Mbit/s of video plus the sound), so 4 GiB holds some 70 minutes: more than
// an hour of playing, far below what would strain the machine's address space. A longer
// take is refused when it is saved.
inline constexpr std::size_t kMaxIpcBodyBytes = std::size_t{4} << 30;

struct IpcMessage {
  std::string command;
  Json args = Json::object();
  Headers headers;
  std::string key;
};

// Never throws; anything malformed gives an Error whose text the page receives.
Result<IpcMessage> parse_ipc_message(std::string_view text, std::size_t max_bytes = kMaxIpcMessageBytes);

// A message from the page: its size and its key (which the bridge writes first, exactly
// as `{"key":"<key>",`) are checked before any of it is parsed.
Result<IpcMessage> read_keyed_message(std::string_view text, std::string_view key,
                                      std::size_t max_bytes = kMaxIpcMessageBytes);

// Parses the JSON text of an argument object (the raw transport's args header) of
// `command`, which the errors name.
Result<Json> parse_ipc_args(std::string_view text, std::string_view command,
                            std::size_t max_bytes = kMaxIpcMessageBytes);

// The refusal of a request without the channel's key.
inline constexpr const char* kUnknownOrigin = "IPC request refused: unknown origin";

// Compares a key in time that depends on its length only.
bool same_key(std::string_view given, std::string_view key);

// The reply envelope; invalid UTF-8 in strings is replaced, never thrown on.
std::string reply_envelope(const IpcReply& reply);

// A byte count from a request header: decimal digits only (no sign, no spaces), at most
// `limit`; anything else is none.
std::optional<std::size_t> parse_byte_count(std::string_view text, std::size_t limit);

// Percent-decoding ("%41" -> "A"); malformed escapes are kept as they are.
std::string percent_decode(std::string_view text);

}  // namespace brevino::shell
