// Reads a JSON document of our own data, refusing a key repeated within one object (the
// plain reader would keep the last one silently).
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "config/result.hpp"

namespace brevino::config {

Result<nlohmann::json> parse_json_document(std::string_view text);

}  // namespace brevino::config
