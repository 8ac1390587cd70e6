// The IPC request and reply values that travel between the page and the handlers.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevino::shell {

class BodyFile;

using Json = nlohmann::json;

// Request headers as sent, with lower-case names.
using Headers = std::vector<std::pair<std::string, std::string>>;

struct IpcRequest {
  std::string command;  // as sent: "quit" or "plugin:<plugin>|<command>"
  Json args = Json::object();
  Headers headers;
  // The raw request body: a view of bytes kept alive by `body_owner` (shared, never
  // copied after it reached the shell); empty when the request has none. A large chunked
  // body comes in `body_file` instead, and `body` stays empty until someone asks for the
  // bytes (Invocation::body).
  std::span<const std::uint8_t> body;
  std::shared_ptr<const void> body_owner;
  std::shared_ptr<const BodyFile> body_file;
  std::string window_label;
  bool local = true;  // the calling page is served by the application itself

  std::optional<std::string_view> header(std::string_view lower_name) const {
    for (const auto& [k, v] : headers)
      if (k == lower_name) return std::string_view(v);
    return std::nullopt;
  }
};

// A command's answer: a JSON result, or an error value (a string or an object).
struct IpcReply {
  bool ok = true;
  Json value;
  // The order in which an object value's keys are sent (the page sees it); keys not
  // named follow in sorted order. Empty: sorted.
  std::vector<std::string> key_order;

  static IpcReply success(Json v = nullptr) { return {true, std::move(v), {}}; }
  static IpcReply failure(Json e) { return {false, std::move(e), {}}; }
};

}  // namespace brevino::shell
