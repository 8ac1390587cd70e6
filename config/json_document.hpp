// Reads a JSON document of our own data, refusing a key repeated within one object (the
// plain reader would keep the last one silently).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "config/result.hpp"

namespace brevino::config {

// The document as read, and where its first repeated key is: the keys of the objects
// around it from the outermost in (array levels are skipped), the repeated key last.
// Empty when no object repeats a key; `value` then holds the whole document.
struct JsonReading {
  nlohmann::json value;
  std::vector<std::string> repeated_at;
};

// Errors only for text that is not one JSON value.
Result<JsonReading> read_json_document(std::string_view text);

// The document, or an error when it is not JSON or an object repeats a key.
Result<nlohmann::json> parse_json_document(std::string_view text);

}  // namespace brevino::config
