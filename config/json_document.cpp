#include "config/json_document.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace brevino::config {

Result<nlohmann::json> parse_json_document(std::string_view text) {
  using nlohmann::json;
  // Most objects hold a key or two: a list searched in turn is cheaper than a tree.
  std::vector<std::vector<std::string>> open_objects;
  std::string repeated;
  const json::parser_callback_t track = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: open_objects.emplace_back(); break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case json::parse_event_t::key: {
        if (open_objects.empty()) break;
        auto& keys = open_objects.back();
        const auto& key = parsed.get_ref<const std::string&>();
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
          keys.push_back(key);
        else if (repeated.empty())
          repeated = key;
        break;
      }
      default: break;
    }
    return true;
  };
  json doc = json::parse(text.begin(), text.end(), track, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return make_error("not valid JSON");
  if (!repeated.empty()) return make_error("the key \"" + repeated + "\" is repeated in one object");
  return doc;
}

}  // namespace brevino::config
