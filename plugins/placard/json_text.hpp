// JSON values as the bridge reads them: a DOM plus the keys each object gave more than
// once. A DOM alone keeps one value per key, so a repeated key would pass unseen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config/result.hpp"
#include "shell/ipc/ipc_types.hpp"

namespace brevino::placard {

using Json = shell::Json;

// Keyed by the object's map, which stays put when the value holding it moves.
using RepeatedKeys = std::unordered_map<const Json::object_t*, std::vector<std::string>>;

struct ReadText {
  Json value;
  RepeatedKeys repeated;
  // Values a repeated key replaced: kept so that no later object reuses their maps'
  // addresses while the notes about them still stand.
  std::vector<Json> replaced;
};

// Deeper texts are refused rather than walked (as deep as the records go, and more).
inline constexpr std::size_t kMaxTextDepth = 128;

// Exactly one JSON value with only white space around it; repeated keys are noted
// while reading. Errors: not JSON, trailing characters, nested too deeply.
Result<ReadText> read_json_text(std::string_view text);

// A value with what is known of its repeated keys (none for a value built in memory).
class JsonView {
 public:
  explicit JsonView(const Json& value, const RepeatedKeys* repeated = nullptr) : value_(&value), repeated_(repeated) {}
  const Json& value() const { return *value_; }
  JsonView at(const Json& child) const { return JsonView(child, repeated_); }
  // Keys this object gave more than once (empty for other values).
  const std::vector<std::string>& repeated_keys() const;

 private:
  const Json* value_;
  const RepeatedKeys* repeated_;
};

}  // namespace brevino::placard
